// A library that exports the names of system functions and is nothing
// like them: the tests plant it beside a program under the names of system
// libraries (shell32.dll, advapi32.dll), to show which copy a load takes.
extern "C" __declspec(dllexport) int ShellExecuteW() { return 0; }
extern "C" __declspec(dllexport) int OpenProcessToken() { return 0; }
extern "C" __declspec(dllexport) int GetTokenInformation() { return 0; }
