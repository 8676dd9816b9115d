#pragma once

#include <string>

namespace quarzel
{

// A COM<n> link in the port folder that lives exactly as long as this object's process does.
// Beside the link it keeps an owner record (".COM<n>.owner", naming the device) locked for its whole
// life; when the process ends in any way, even killed, the lock goes, and from then on the link no
// longer counts as a port (see ListComPortLinks), even if its pseudo-terminal number is handed to
// someone else. Links made by hand have no owner record and count while their device exists.
class ComPortRegistration
{
  public:
    // Throws std::system_error or std::invalid_argument as RegisterComPortLink does; std::system_error
    // with EBUSY when COM<number> names a port already (a running program's link, or one made by hand
    // whose device exists). A link whose program is gone or whose device is missing is taken over.
    ComPortRegistration(int number, const std::string& device);
    // Removes the link and the record, unless someone else has taken the number over since.
    ~ComPortRegistration();
    ComPortRegistration(const ComPortRegistration&) = delete;
    ComPortRegistration& operator=(const ComPortRegistration&) = delete;

  private:
    int m_number;
    std::string m_device;
    int m_lock = -1;
};

} // namespace quarzel
