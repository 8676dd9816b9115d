#include "platform/file_claim.h"

#include "platform/win32_text.h"
#include "platform/win32_windows.h"

#include <system_error>
#include <utility>

namespace quarzel
{

FileClaim::~FileClaim()
{
    Release();
}

FileClaim::FileClaim(FileClaim&& other) noexcept
    : m_lockName(std::move(other.m_lockName)), m_handle(std::exchange(other.m_handle, nullptr))
{
}

FileClaim& FileClaim::operator=(FileClaim&& other) noexcept
{
    if (this != &other)
    {
        Release();
        m_lockName = std::move(other.m_lockName);
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

ClaimResult FileClaim::TryClaim(const std::string& fileName)
{
    Release();
    m_failure.clear();
    const std::string lockName = LockFileName(fileName);
    // No sharing: a second opener gets a sharing violation until we close; the system deletes the
    // file when the last handle goes, also when the program dies.
    HANDLE handle =
        CreateFileW(Utf8ToWide(lockName).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
    {
        const DWORD error = GetLastError();
        // Only a holder's open handle refuses sharing; anything else means no lock file here.
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
            return ClaimResult::HeldByOther;
        m_failure = lockName + ": " + std::system_category().message(static_cast<int>(error));
        return ClaimResult::Failed;
    }
    m_handle = handle;
    m_lockName = lockName;
    return ClaimResult::Claimed;
}

bool FileClaim::Held() const
{
    return m_handle != nullptr;
}

void FileClaim::Release()
{
    if (m_handle == nullptr)
        return;
    CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
    m_lockName.clear();
}

} // namespace quarzel
