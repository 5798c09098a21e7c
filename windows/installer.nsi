; The per-user installer of the desktop shell, made with makensis (cmake/KavoraInstallers.cmake runs it).
;
; Defines given by the build:
;   VALUES          the include that kavora-config-gen writes from app.config.json (name, version, publisher,
;                   identifier, icon)
;   PROGRAM_SOURCE  the program to install
;   PROGRAM_NAME    its file name in the installation folder
;   OUTFILE         the installer to write
;   SIGN_COMMAND    optional (release builds): a command that signs a file in place with Authenticode; the
;                   uninstaller, which this script makes, is signed with it before it is packed
;
; Command line, besides NSIS's own /S (silent) and /D=FOLDER:
;   /P        passive: progress only, no questions
;   /R        start the program once it is installed
;   /UPDATE   an update: over an existing installation, a Start-menu shortcut that the person removed is not
;             made again (the running program is asked to close before any installation)
;   /ALLOWDOWNGRADE
;             install even over a newer installed version. Without it Setup refuses: it says so (a message box,
;             or only its exit code 1638 when it asks no questions), starts the installed program when /R asks
;             for a start, and ends with exit code 1638, as msiexec does for a newer installed product.
;   /ARGS     ends the options: the rest of the command line is the program's own, handed to it as it stands
;             when /R starts it (at most about 1000 characters: NSIS strings hold 1024)
; The installation records its kind ("nsis") for the program, which asks for updates of the same kind.
; The uninstaller keeps the person's data (window position, webview profile) unless its "Your data" part is
; chosen, or /DELETEDATA is given.

Unicode true
Target amd64-unicode
; The release name ends in "-setup.exe". Windows applies its installer heuristics only to programs without a
; manifest, and this one has one (it asks for no elevation).
!pragma warning disable 9000
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include /CHARSET=UTF8 "${VALUES}"
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include StrFunc.nsh
!include Sections.nsh
!include WinMessages.nsh
!include WordFunc.nsh

${StrLoc}
${UnStrLoc}

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT_IDENTIFIER}"
; Where the program reads which kind of installer put it in place (the MSI package writes "msi" there).
!define PRODUCT_KEY "Software\${PRODUCT_IDENTIFIER}"
!define RECORD_KEY "${PRODUCT_KEY}\Installer"
; msiexec's exit code for "a newer version is already installed".
!define NEWER_INSTALLED_EXIT 1638
!define SHORTCUT "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
; The class of the program's main window.
!define WINDOW_CLASS "KavoraShellWindow"
; How long the running program has to close, in tenths of a second, before it is ended.
!define CLOSE_WAIT_TENTHS 100

!ifdef SIGN_COMMAND
  !uninstfinalize '"${SIGN_COMMAND}" "%1"' = 0
!endif

Name "${PRODUCT_NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT_NAME}"
; An update goes where the installation is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT_NAME} ${PRODUCT_VERSION}"

VIProductVersion "${PRODUCT_VERSION_QUAD}"
VIFileVersion "${PRODUCT_VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT_NAME} installer"
VIAddVersionKey /LANG=1033 "CompanyName" "${PRODUCT_PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PRODUCT_COPYRIGHT}"

Var Passive
Var StartAfter
Var Update
; 1 when the shortcut is made only if it is there already.
Var KeepShortcutChoice
Var ProgramArgs
Var AllowDowngrade
; Argument and results of the running-program functions.
Var ProcessId
Var Found

!define MUI_ICON "${PRODUCT_ICON}"
!define MUI_UNICON "${PRODUCT_ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_WELCOMEPAGE_TEXT "Setup will install ${PRODUCT_NAME} ${PRODUCT_VERSION} for you; it needs no administrator \
rights.$\r$\n$\r$\nIf ${PRODUCT_NAME} is running, Setup will close it first.$\r$\n$\r$\nClick Next to continue."

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnlessInteractiveFirstInstall
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnlessInteractiveFirstInstall
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; The functions that find and close the running program, for the installer and (with un = "un.") the uninstaller.
; They use the registers $0 to $7 and $R0 to $R2.
!macro RunningProgramFunctions un
; Sets $Found to 1 when process $ProcessId runs the installed program ($INSTDIR\PROGRAM_NAME), else to 0.
Function ${un}IsProgramProcess
  StrCpy $Found 0
  ; PROCESS_QUERY_LIMITED_INFORMATION
  System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i $ProcessId) p .R0'
  ${If} $R0 != 0
    System::Call 'kernel32::QueryFullProcessImageNameW(p R0, i 0, w .R1, *i ${NSIS_MAX_STRLEN}) i .R2'
    System::Call 'kernel32::CloseHandle(p R0)'
    ${If} $R2 <> 0
    ${AndIf} $R1 == "$INSTDIR\${PROGRAM_NAME}"
      StrCpy $Found 1
    ${EndIf}
  ${EndIf}
FunctionEnd

; Sets $ProcessId to a process that runs the installed program, or to 0 when none does.
Function ${un}FindProgramProcess
  StrCpy $ProcessId 0
  ; TH32CS_SNAPPROCESS
  System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .r5'
  ${If} $5 == -1
    Return
  ${EndIf}
  ; PROCESSENTRY32W: 568 bytes on x64, with padding after the process id and at the end.
  System::Call '*(i 568, i, i, i, p, i, i, i, i, i, &w260, i) p .r6'
  System::Call 'kernel32::Process32FirstW(p r5, p r6) i .r7'
  ${DoWhile} $7 <> 0
    System::Call '*$6(i, i, i .r3, i, p, i, i, i, i, i, &w260 .r4)'
    ${If} $4 == "${PROGRAM_NAME}"
      StrCpy $ProcessId $3
      Call ${un}IsProgramProcess
      ${If} $Found = 1
        ${Break}
      ${EndIf}
      StrCpy $ProcessId 0
    ${EndIf}
    System::Call 'kernel32::Process32NextW(p r5, p r6) i .r7'
  ${Loop}
  System::Free $6
  System::Call 'kernel32::CloseHandle(p r5)'
FunctionEnd

; Asks the running program to close and waits for it: every top-level window of its class, and every visible
; one of a process that runs the installed program, gets WM_CLOSE. What still runs after the wait is ended, so
; that its files can be replaced or removed.
Function ${un}CloseRunningProgram
  StrCpy $0 0
  ${Do}
    System::Call 'user32::FindWindowExW(p 0, p r0, p 0, p 0) p .r0'
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    System::Call 'user32::GetClassNameW(p r0, w .r1, i ${NSIS_MAX_STRLEN})'
    StrCpy $Found 0
    ${If} $1 == "${WINDOW_CLASS}"
      StrCpy $Found 1
    ${Else}
      System::Call 'user32::IsWindowVisible(p r0) i .r2'
      ${If} $2 <> 0
        System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r2)'
        StrCpy $ProcessId $2
        Call ${un}IsProgramProcess
      ${EndIf}
    ${EndIf}
    ${If} $Found = 1
      DetailPrint "Asking ${PRODUCT_NAME} to close"
      System::Call 'user32::PostMessageW(p r0, i ${WM_CLOSE}, p 0, p 0)'
    ${EndIf}
  ${Loop}

  ${For} $1 1 ${CLOSE_WAIT_TENTHS}
    FindWindow $0 "${WINDOW_CLASS}"
    Call ${un}FindProgramProcess
    ${If} $0 == 0
    ${AndIf} $ProcessId == 0
      ${Break}
    ${EndIf}
    Sleep 100
  ${Next}

  ${For} $1 1 10
    Call ${un}FindProgramProcess
    ${If} $ProcessId == 0
      ${Break}
    ${EndIf}
    DetailPrint "${PRODUCT_NAME} did not close: ending it"
    ; PROCESS_TERMINATE | SYNCHRONIZE
    System::Call 'kernel32::OpenProcess(i 0x100001, i 0, i $ProcessId) p .r0'
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    System::Call 'kernel32::TerminateProcess(p r0, i 1)'
    System::Call 'kernel32::WaitForSingleObject(p r0, i 5000)'
    System::Call 'kernel32::CloseHandle(p r0)'
  ${Next}
FunctionEnd
!macroend
!insertmacro RunningProgramFunctions ""
!insertmacro RunningProgramFunctions "un."

; Splits the Semantic Version $R0 into its numbers ($R0, "5.8.0") and whether it has a pre-release part ($R1,
; 1 or 0); build metadata is dropped.
Function SplitVersion
  ${StrLoc} $R1 $R0 "+" ">"
  ${If} $R1 != ""
    StrCpy $R0 $R0 $R1
  ${EndIf}
  ${StrLoc} $R1 $R0 "-" ">"
  ${If} $R1 != ""
    StrCpy $R0 $R0 $R1
    StrCpy $R1 1
  ${Else}
    StrCpy $R1 0
  ${EndIf}
FunctionEnd

; Sets $R2 to the installed version (the uninstall entry's) when it is newer than this one, else to "".
; Versions are compared by their numbers, and a pre-release ranks below the release of the same numbers.
Function NewerInstalledVersion
  StrCpy $R2 ""
  ReadRegStr $R3 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $R3 == ""
    Return
  ${EndIf}
  StrCpy $R0 $R3
  Call SplitVersion
  StrCpy $R4 $R0
  StrCpy $R5 $R1
  StrCpy $R0 "${PRODUCT_VERSION}"
  Call SplitVersion
  ; 0: equal, 1: the installed numbers are higher, 2: lower.
  ${VersionCompare} $R4 $R0 $R6
  ${If} $R6 == 1
    StrCpy $R2 $R3
  ${ElseIf} $R6 == 0
  ${AndIf} $R5 == 0
  ${AndIf} $R1 == 1
    StrCpy $R2 $R3
  ${EndIf}
FunctionEnd

Function .onInit
  SetShellVarContext current
  StrCpy $Passive 0
  StrCpy $StartAfter 0
  StrCpy $Update 0
  StrCpy $KeepShortcutChoice 0
  StrCpy $ProgramArgs ""
  StrCpy $AllowDowngrade 0
  ; Options stop at the first /ARGS word: what follows belongs to the program, even when it looks like an option.
  ${GetParameters} $0
  StrCpy $0 " $0 "
  ${StrLoc} $1 $0 " /ARGS " ">"
  ${If} $1 != ""
    IntOp $2 $1 + 7
    StrCpy $ProgramArgs $0 "" $2
    StrCpy $ProgramArgs $ProgramArgs -1
    IntOp $1 $1 + 1
    StrCpy $0 $0 $1
  ${EndIf}
  ${StrLoc} $1 $0 " /P " ">"
  ${If} $1 != ""
    StrCpy $Passive 1
    SetAutoClose true
  ${EndIf}
  ${StrLoc} $1 $0 " /R " ">"
  ${If} $1 != ""
    StrCpy $StartAfter 1
  ${EndIf}
  ${StrLoc} $1 $0 " /UPDATE " ">"
  ${If} $1 != ""
    StrCpy $Update 1
  ${EndIf}
  ${StrLoc} $1 $0 " /ALLOWDOWNGRADE " ">"
  ${If} $1 != ""
    StrCpy $AllowDowngrade 1
  ${EndIf}
  ; An older release never replaces a newer one unless asked: a replayed old installer must not undo an update.
  Call NewerInstalledVersion
  ${If} $R2 != ""
  ${AndIf} $AllowDowngrade = 0
    ${IfNot} ${Silent}
    ${AndIf} $Passive = 0
      MessageBox MB_OK|MB_ICONSTOP "${PRODUCT_NAME} $R2 is installed, which is newer than this Setup's \
${PRODUCT_VERSION}: Setup leaves it in place.$\r$\n$\r$\nTo install ${PRODUCT_VERSION} all the same, start Setup with \
/ALLOWDOWNGRADE."
    ${EndIf}
    ; The program ended for this Setup: what was running goes on.
    ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $StartAfter = 1
    ${AndIf} $1 != ""
    ${AndIf} ${FileExists} "$1\${PROGRAM_NAME}"
      StrCpy $INSTDIR $1
      Call StartProgram
    ${EndIf}
    SetErrorLevel ${NEWER_INSTALLED_EXIT}
    Quit
  ${EndIf}
  ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $Update = 1
  ${AndIf} $1 != ""
    StrCpy $KeepShortcutChoice 1
  ${EndIf}
FunctionEnd

Function SkipUnlessInteractiveFirstInstall
  ${If} $Passive = 1
  ${OrIf} $Update = 1
    Abort
  ${EndIf}
FunctionEnd

Function SkipWhenPassive
  ${If} $Passive = 1
    Abort
  ${EndIf}
FunctionEnd

Function StartProgram
  SetOutPath "$INSTDIR"
  ${If} $ProgramArgs == ""
    Exec '"$INSTDIR\${PROGRAM_NAME}"'
  ${Else}
    Exec '"$INSTDIR\${PROGRAM_NAME}" $ProgramArgs'
  ${EndIf}
FunctionEnd

Section "-${PRODUCT_NAME}"
  Call CloseRunningProgram
  SetOutPath "$INSTDIR"
  File "/oname=${PROGRAM_NAME}" "${PROGRAM_SOURCE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ${If} $KeepShortcutChoice = 0
  ${OrIf} ${FileExists} "${SHORTCUT}"
    CreateShortcut "${SHORTCUT}" "$INSTDIR\${PROGRAM_NAME}" "" "$INSTDIR\${PROGRAM_NAME}" 0
  ${EndIf}

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${PRODUCT_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT_PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM_NAME},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${PRODUCT_URL}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegStr HKCU "${RECORD_KEY}" "Kind" "nsis"
SectionEnd

; Without questions the program starts here; otherwise the finish page offers it.
Function .onInstSuccess
  ${If} $StartAfter = 1
    ${If} $Passive = 1
    ${OrIf} ${Silent}
      Call StartProgram
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "un.${PRODUCT_NAME}"
  SectionIn RO
  Call un.CloseRunningProgram
  Delete "$INSTDIR\${PROGRAM_NAME}"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: what the person put there stays.
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
SectionEnd

; The folders the program keeps its data in: the webview profile (local) and the window state (roaming).
Section /o "un.Your data (window position, sign-ins, site data)" SectionData
  RMDir /r "$LOCALAPPDATA\${PRODUCT_IDENTIFIER}"
  RMDir /r "$APPDATA\${PRODUCT_IDENTIFIER}"
SectionEnd

; Last: the entry goes when everything else has gone.
Section "-un.Entry"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Only our own record: an MSI copy installed later keeps its own.
  ReadRegStr $0 HKCU "${RECORD_KEY}" "Kind"
  ${If} $0 == "nsis"
    DeleteRegValue HKCU "${RECORD_KEY}" "Kind"
  ${EndIf}
  DeleteRegKey /ifempty HKCU "${RECORD_KEY}"
  DeleteRegKey /ifempty HKCU "${PRODUCT_KEY}"
SectionEnd

Function un.onInit
  SetShellVarContext current
  ${GetParameters} $0
  ${UnStrLoc} $1 " $0 " " /DELETEDATA " ">"
  ${If} $1 != ""
    !insertmacro SelectSection ${SectionData}
  ${EndIf}
FunctionEnd
