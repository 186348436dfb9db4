; The setup program of Tramsel for Windows, made by package.sh with
;   makensis -DVERSION=1.0 -DVERSION4=1.0.0.0 -DICON=tramsel.ico -DOUTFILE=SETUP.exe setup.nsi
; from the portable folder, whose files package.sh lists in files.nsh and
; unfiles.nsh beside this script's copy.
;
; It installs for the current user, without administrator rights, into the
; user's Programs folder; run elevated, it offers an install for every user
; into Program Files. Silent use: /S installs or uninstalls; /ALLUSERS or
; /CURRENTUSER choose the install; the uninstaller's /PURGE also removes the
; user's database and settings, which it otherwise leaves.

; 64-bit like the program: it then sees the 64-bit Program Files and
; registry as they are.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel user

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh

!define APP "Tramsel"
!define PUBLISHER "The Tramsel developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tramsel"
!define PROGID "Tramsel.bas"
!define SHCNE_ASSOCCHANGED 0x08000000

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${APP} ${VERSION}"
VIProductVersion "${VERSION4}"
VIAddVersionKey ProductName "${APP}"
VIAddVersionKey ProductVersion "${VERSION}"
VIAddVersionKey CompanyName "${PUBLISHER}"
VIAddVersionKey LegalCopyright "Copyright (c) 2026 ${PUBLISHER}."
VIAddVersionKey FileDescription "${APP} setup"
VIAddVersionKey FileVersion "${VERSION}"

Var AllUsers
Var ModeAll
Var ModeMine

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
Page custom modePage modePageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\tramsel.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Tramsel"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The folders and registry root of the chosen install: the user's own, or
; every user's.
!macro useMode
    ${If} $AllUsers == 1
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
!macroend

; Whether the program runs with administrator rights: only then may it
; write Program Files and HKEY_LOCAL_MACHINE.
!macro isElevated result
    UserInfo::GetAccountType
    Pop ${result}
!macroend

Function .onInit
    StrCpy $AllUsers 0
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/ALLUSERS" $1
    ${IfNot} ${Errors}
        StrCpy $AllUsers 1
    ${EndIf}
    !insertmacro isElevated $1
    ${If} $AllUsers == 1
    ${AndIf} $1 != "Admin"
        MessageBox MB_ICONSTOP "An install for every user needs administrator rights: start the setup as administrator." /SD IDOK
        SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
        Quit
    ${EndIf}
    !insertmacro useMode
    ; A folder given with /D= stays as given.
    ${If} $INSTDIR == ""
        ${If} $AllUsers == 1
            StrCpy $INSTDIR "$PROGRAMFILES\${APP}"
        ${Else}
            StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${APP}"
        ${EndIf}
    ${EndIf}
FunctionEnd

; Shown only when the setup runs elevated: where to install.
Function modePage
    !insertmacro isElevated $0
    ${If} $0 != "Admin"
        Abort
    ${EndIf}
    !insertmacro MUI_HEADER_TEXT "Choose Users" "Choose for whom to install Tramsel."
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateLabel} 0 0 100% 24u "The setup runs with administrator rights: it can install Tramsel for every user of this computer."
    Pop $0
    ${NSD_CreateRadioButton} 10u 30u 100% 12u "Just for &me"
    Pop $ModeMine
    ${NSD_CreateRadioButton} 10u 46u 100% 12u "For &every user of this computer (in Program Files)"
    Pop $ModeAll
    ${If} $AllUsers == 1
        ${NSD_Check} $ModeAll
    ${Else}
        ${NSD_Check} $ModeMine
    ${EndIf}
    nsDialogs::Show
FunctionEnd

Function modePageLeave
    ${NSD_GetState} $ModeAll $0
    ${If} $0 == ${BST_CHECKED}
        ${If} $AllUsers != 1
            StrCpy $INSTDIR "$PROGRAMFILES\${APP}"
        ${EndIf}
        StrCpy $AllUsers 1
    ${Else}
        ${If} $AllUsers == 1
            StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${APP}"
        ${EndIf}
        StrCpy $AllUsers 0
    ${EndIf}
    !insertmacro useMode
FunctionEnd

Section "Tramsel" SecProgram
    SectionIn RO
    !insertmacro useMode
    SetOutPath "$INSTDIR"
    ; An earlier install left the supplied database read-only.
    SetFileAttributes "$INSTDIR\api.mdb" NORMAL
    !include "files.nsh"
    ; The supplied database is read-only here: the program then keeps the
    ; user's own copy in the user's data folder, made from it on first use,
    ; and never writes the program folder.
    SetFileAttributes "$INSTDIR\api.mdb" READONLY
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\tramsel.exe" "" "$INSTDIR\tramsel.exe" 0 \
        SW_SHOWNORMAL "" "Search the declarations of Windows DLLs for VB and VBA"

    ; "Open with" for VB modules; the type's own program stays as it is.
    WriteRegStr SHCTX "Software\Classes\${PROGID}" "" "Visual Basic module"
    WriteRegStr SHCTX "Software\Classes\${PROGID}\DefaultIcon" "" '"$INSTDIR\tramsel.exe",0'
    WriteRegStr SHCTX "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\tramsel.exe" "%1"'
    WriteRegStr SHCTX "Software\Classes\.bas\OpenWithProgids" "${PROGID}" ""
    WriteRegStr SHCTX "Software\Classes\Applications\tramsel.exe" "FriendlyAppName" "${APP}"
    WriteRegStr SHCTX "Software\Classes\Applications\tramsel.exe\SupportedTypes" ".bas" ""
    WriteRegStr SHCTX "Software\Classes\Applications\tramsel.exe\shell\open\command" "" '"$INSTDIR\tramsel.exe" "%1"'
    ; Run (Win+R) finds "tramsel".
    WriteRegStr SHCTX "Software\Microsoft\Windows\CurrentVersion\App Paths\tramsel.exe" "" "$INSTDIR\tramsel.exe"
    System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'

    ; Apps & features.
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${APP}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\tramsel.exe",0'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "un.Tramsel" SecUnProgram
    SectionIn RO
    !insertmacro useMode
    SetFileAttributes "$INSTDIR\api.mdb" NORMAL
    !include "unfiles.nsh"
    Delete "$INSTDIR\uninstall.exe"
    ; Only when empty: the folder may hold what the user put there.
    RMDir "$INSTDIR"

    Delete "$SMPROGRAMS\${APP}.lnk"
    DeleteRegKey SHCTX "Software\Classes\${PROGID}"
    DeleteRegValue SHCTX "Software\Classes\.bas\OpenWithProgids" "${PROGID}"
    DeleteRegKey /ifempty SHCTX "Software\Classes\.bas\OpenWithProgids"
    DeleteRegKey /ifempty SHCTX "Software\Classes\.bas"
    DeleteRegKey SHCTX "Software\Classes\Applications\tramsel.exe"
    DeleteRegKey SHCTX "Software\Microsoft\Windows\CurrentVersion\App Paths\tramsel.exe"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'
SectionEnd

; Left unless chosen (or /PURGE): the libraries the user imported live in
; this database.
Section /o "un.Your database and settings" SecUserData
    SetShellVarContext current
    RMDir /r "$APPDATA\${APP}"
    RMDir /r "$LOCALAPPDATA\${APP}"
    DeleteRegKey HKCU "Software\${APP}"
    !insertmacro useMode
SectionEnd

; The uninstaller removes for whom it was installed: an install for every
; user is the one HKEY_LOCAL_MACHINE names with this folder.
Function un.onInit
    StrCpy $AllUsers 0
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
        StrCpy $AllUsers 1
        !insertmacro isElevated $1
        ${If} $1 != "Admin"
            MessageBox MB_ICONSTOP "Tramsel is installed for every user: start the uninstaller as administrator." /SD IDOK
            SetErrorLevel 740
            Quit
        ${EndIf}
    ${EndIf}
    !insertmacro useMode
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/PURGE" $1
    ${IfNot} ${Errors}
        SectionSetFlags ${SecUserData} ${SF_SELECTED}
    ${EndIf}
FunctionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecUnProgram} "The program, its Start menu entry and its registration."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecUserData} "Your database (%APPDATA%\Tramsel, with the libraries you imported), the window places and the settings. Left when not chosen."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END
