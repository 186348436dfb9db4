// What the generator parses, as one C translation unit per target, and what
// the layout test compiles: the headers of the library's DLLs.
// PSAPI_VERSION 1 declares the psapi.dll entry points rather than their
// kernel32 K32 forms. The order is the headers' own (winsock2.h before
// windows.h), not the sorted one.
// clang-format off
#define PSAPI_VERSION 1
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <dbghelp.h>
#include <wininet.h>
#include <wincrypt.h>
#include <iphlpapi.h>
#include <oleacc.h>
#include <dwmapi.h>
#include <shellscalingapi.h>
#include <uxtheme.h>
#include <urlmon.h>
#include <winver.h>
#include <winspool.h>
#include <mmsystem.h>
#include <imm.h>
#include <winnetwk.h>
#include <wtsapi32.h>
#include <userenv.h>
#include <gdiplus.h>
#include <olectl.h>
#include <mswsock.h>
#include <sddl.h>
#include <aclapi.h>
#include <wincred.h>
#include <ntsecapi.h>
#include <richedit.h>
#include <lmcons.h>
#include <winioctl.h>
#include <icmpapi.h>
// clang-format on
