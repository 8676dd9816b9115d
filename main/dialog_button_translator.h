#pragma once

#include <QTranslator>

namespace quarzel
{

// Gives Qt's own standard dialog buttons (message boxes, file dialog) the catalogue's captions
// "&Ja", "&Nein", "&OK" and "Abbrechen", looked up when a dialog asks, whatever the system language.
class DialogButtonTranslator : public QTranslator
{
  public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};

} // namespace quarzel
