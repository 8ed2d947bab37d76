#pragma once

// Marks the program as running while it lives, so that the installer and the uninstaller can
// ask the user to close it before they replace or remove its files: on Windows a named mutex of
// the session (KVX_RUNNING_MARK), which they look for; elsewhere nothing.
class TRunningMark {
public:
    TRunningMark();
    ~TRunningMark();
    TRunningMark(const TRunningMark&) = delete;
    TRunningMark& operator=(const TRunningMark&) = delete;

private:
    void* f_Handle = nullptr;
};
