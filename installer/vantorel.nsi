; Vantorel's installer for Windows: a per-user install (no administrator rights) into
; %LOCALAPPDATA%\Programs\Vantorel with a Start menu entry and an uninstaller that leaves the
; user's settings (%APPDATA%\com.vantorel.app) where they are. Built with makensis:
;
;   makensis -DVERSION=0.1.5 -DPROGRAM=vantorel.exe -DPROGRAM_SIZE=size.nsh
;            -DOUTPUT=vantorel-setup.exe -DSIDE_PICTURE=side.bmp [-DICON=x.ico]
;            [-DTEST_SUFFIX=-installer-test] vantorel.nsi
;
; PROGRAM_SIZE names a file that defines PROGRAM_KB, the program's size in kilobytes, which the
; folder page gives as the space required (cmake/VantorelInstaller.cmake writes it). SIDE_PICTURE
; is the 164 x 314 bitmap beside the finish page, the application's own (icons/make_icons.py).
;
; Run silently by the updater: `vantorel-setup.exe /S /RESTART -- ARGUMENTS`, from beside the
; program that downloaded it. It replaces that program (wherever it was moved to) once it has
; ended, and with /RESTART starts it again with ARGUMENTS, everything after " -- " as written.
; When the program's file stays held past the wait, nothing is installed and the program as it
; was starts again: its next check finds that the update did not take and says so. A file held
; for writing cannot be started either: the installer keeps trying, the new program once the
; file comes free or the old one, for a few minutes, and then says in a message box (shown even
; when silent) which file it could not start.
;
; A running Vantorel is asked to quit by closing its hidden single-instance window: only one
; that runs from the folder being installed or removed, never a copy that runs from elsewhere.
; Installed by hand, the installer first says that Vantorel is running and offers to close it;
; the uninstaller closes it and waits. When it will not end, both say so and change nothing.
;
; TEST_SUFFIX makes a build for the installer's tests only: every name it writes or looks for
; (the Apps list's key, the Start menu entry, the start-with-Windows value, the program's
; identifier and so its single-instance window and web view folder) gets the suffix, so that
; the tests never meet the user's own install; and it takes its waits from the environment.

Unicode true
; A 64-bit installer for a 64-bit program: it runs where only 64-bit Windows programs run (a
; Wine without its 32-bit half, too).
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef VERSION | PROGRAM | PROGRAM_SIZE | OUTPUT | SIDE_PICTURE
  !error "VERSION, PROGRAM, PROGRAM_SIZE, OUTPUT and SIDE_PICTURE must be defined"
!endif
!include "${PROGRAM_SIZE}"
!ifndef PROGRAM_KB
  !error "${PROGRAM_SIZE} must define PROGRAM_KB"
!endif

!include FileFunc.nsh
!include LogicLib.nsh
!include MUI2.nsh
!include WinMessages.nsh
!include WordFunc.nsh

!define PRODUCT "Vantorel"
!define PUBLISHER "The Vantorel developers"
!ifdef TEST_SUFFIX
  !define NAME_KEY "${PRODUCT}${TEST_SUFFIX}"
  !define IDENTIFIER "com.vantorel.app${TEST_SUFFIX}"
!else
  ; The name of the install's registry entries, Start menu entry and default folder.
  !define NAME_KEY "${PRODUCT}"
  ; The program's identifier: its single-instance objects and its data folders are named after it.
  !define IDENTIFIER "com.vantorel.app"
!endif
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME_KEY}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; The running program's hidden single-instance window: closing it ends the program.
!define INSTANCE_CLASS "${IDENTIFIER}-sic"
!define INSTANCE_TITLE "${IDENTIFIER}-siw"
; The web view's data: large with a real runtime, and of no use once the program is gone.
!define WEBVIEW_DATA "$LOCALAPPDATA\${IDENTIFIER}\WebView2"
; How long a running Vantorel may take to end before nothing is changed: 30 seconds.
!define WAIT_MS 30000
!define WAIT_STEP_MS 200
; How long an update keeps trying to start the program whose file another program holds for
; writing (antivirus, backup) before it says so: 5 minutes.
!define START_MS 300000
!define START_STEP_MS 1000

Name "${PRODUCT}"
OutFile "${OUTPUT}"
InstallDir "$LOCALAPPDATA\Programs\${NAME_KEY}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
; The pages' foot names the product, not the tool that built it.
BrandingText "${PRODUCT} ${VERSION}"
!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
; The finish page's picture is the program's own, not the packager's.
!define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDE_PICTURE}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"
!ifdef TEST_SUFFIX
  ; How the tests know that they run a build of their own.
  VIAddVersionKey "InternalName" "${NAME_KEY}"
!endif

; Set by /RESTART: this run installs an update.
Var Update
; What the program is started again with after an update.
Var Arguments
; Set once this run has put the new program in place.
Var Installed
; How many times a running program's file is tried before giving up, and an update's start.
Var WaitTries
Var StartTries

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\vantorel.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Run ${PRODUCT}"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The waits, from the environment in a test build (milliseconds), else the product's own.
!macro SET_WAITS
  IntOp $WaitTries ${WAIT_MS} / ${WAIT_STEP_MS}
  IntOp $StartTries ${START_MS} / ${START_STEP_MS}
  !ifdef TEST_SUFFIX
    ReadEnvStr $R0 VANTOREL_INSTALLER_TEST_WAIT_MS
    ${If} $R0 != ""
      IntOp $WaitTries $R0 / ${WAIT_STEP_MS}
    ${EndIf}
    ReadEnvStr $R0 VANTOREL_INSTALLER_TEST_START_MS
    ${If} $R0 != ""
      IntOp $StartTries $R0 / ${START_STEP_MS}
    ${EndIf}
  !endif
!macroend

!macro PROGRAM_FUNCTIONS UN
  ; Waits until the program's file in $INSTDIR can be removed, as it can once no program runs
  ; from it, and removes it: $0 is 1 when it is gone (or was never there), 0 when it is still
  ; held after the wait.
  Function ${UN}FreeProgramFile
    StrCpy $0 0
    StrCpy $1 0
    ${Do}
      ClearErrors
      ${IfNot} ${FileExists} "$INSTDIR\vantorel.exe"
        StrCpy $0 1
        ${Break}
      ${EndIf}
      Delete "$INSTDIR\vantorel.exe"
      ${IfNot} ${Errors}
        StrCpy $0 1
        ${Break}
      ${EndIf}
      IntOp $1 $1 + 1
      ${If} $1 >= $WaitTries
        ${Break}
      ${EndIf}
      Sleep ${WAIT_STEP_MS}
    ${Loop}
  FunctionEnd

  ; $R0 is 1 when the folder $R1 is $INSTDIR: the same text in any case, or the same folder by
  ; its short name (a path may be written either way).
  Function ${UN}IsInstallFolder
    StrCpy $R0 0
    ${If} $R1 == $INSTDIR
      StrCpy $R0 1
      Return
    ${EndIf}
    ClearErrors
    GetFullPathName /SHORT $R2 $R1
    GetFullPathName /SHORT $R3 $INSTDIR
    ${IfNot} ${Errors}
    ${AndIf} $R2 != ""
    ${AndIf} $R2 == $R3
      StrCpy $R0 1
    ${EndIf}
  FunctionEnd

  ; $R0 is the single-instance window of a Vantorel that runs from $INSTDIR, or 0. A copy that
  ; runs from another folder (a portable one) is not this install's: it is passed over.
  Function ${UN}FindProgramHere
    StrCpy $R4 0
    ${Do}
      FindWindow $R4 "${INSTANCE_CLASS}" "${INSTANCE_TITLE}" 0 $R4
      ${If} $R4 == 0
        StrCpy $R0 0
        Return
      ${EndIf}
      StrCpy $R5 0
      System::Call 'user32::GetWindowThreadProcessId(p $R4, *i .R5)'
      ; PROCESS_QUERY_LIMITED_INFORMATION
      System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i $R5) p .R6'
      ${If} $R6 != 0
        StrCpy $R7 ""
        System::Call 'kernel32::QueryFullProcessImageNameW(p $R6, i 0, w .R7, *i ${NSIS_MAX_STRLEN}) i .R8'
        System::Call 'kernel32::CloseHandle(p $R6)'
        ${If} $R8 != 0
        ${AndIf} $R7 != ""
          ${GetParent} $R7 $R1
          Call ${UN}IsInstallFolder
          ${If} $R0 == 1
            StrCpy $R0 $R4
            Return
          ${EndIf}
        ${EndIf}
      ${EndIf}
    ${Loop}
  FunctionEnd

  ; Asks the program that runs from $INSTDIR to quit, when one runs.
  Function ${UN}CloseRunningProgram
    Call ${UN}FindProgramHere
    ${If} $R0 != 0
      DetailPrint "Closing ${PRODUCT}..."
      SendMessage $R0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
    ${EndIf}
  FunctionEnd
!macroend
!insertmacro PROGRAM_FUNCTIONS ""
!insertmacro PROGRAM_FUNCTIONS "un."

Function .onInit
  !insertmacro SET_WAITS
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} "$R0" "/RESTART" $R1
  ${IfNot} ${Errors}
    StrCpy $Update 1
    ${WordFind} "$R0" " -- " "E+1}" $Arguments
    ${If} ${Errors}
      StrCpy $Arguments ""
    ${EndIf}
    ; The updater puts its installer beside the running program: that copy is the one replaced,
    ; also when it is not the one the Start menu names.
    StrCpy $INSTDIR $EXEDIR
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro SET_WAITS
FunctionEnd

; Puts the new program in $INSTDIR, whose old one is gone, and registers the install.
Function InstallProgram
  SetOutPath "$INSTDIR"
  File "/oname=vantorel.exe" "${PROGRAM}"
  StrCpy $Installed 1

  ; An update of a copy outside the registered install replaces that copy only.
  ReadRegStr $R3 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $Update != 1
  ${OrIf} $R3 == ""
  ${OrIf} $R3 == $INSTDIR
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${NAME_KEY}.lnk" "$INSTDIR\vantorel.exe"

    ${GetSize} "$INSTDIR" "/S=0K" $R4 $R5 $R6
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vantorel.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $R4
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${EndIf}
FunctionEnd

; After an update the person must have a program again: the one in $INSTDIR is started with
; the arguments it had. A file that another program holds for writing cannot be started; until
; that hold ends (or the wait is over) the start is tried again, and the update is put in place
; as soon as the old file can go. When nothing could start, a message box names the file: it
; shows also in a silent run, for no window of the program is there to say anything.
Function StartAgain
  StrCpy $R1 0
  ${Do}
    ${If} $Installed != 1
      ClearErrors
      Delete "$INSTDIR\vantorel.exe"
      ${IfNot} ${Errors}
        Call InstallProgram
      ${EndIf}
    ${EndIf}
    ClearErrors
    Exec '"$INSTDIR\vantorel.exe" $Arguments'
    ${IfNot} ${Errors}
      Return
    ${EndIf}
    IntOp $R1 $R1 + 1
    ${If} $R1 >= $StartTries
      ${Break}
    ${EndIf}
    Sleep ${START_STEP_MS}
  ${Loop}
  ${If} $Installed == 1
    MessageBox MB_OK|MB_ICONSTOP|MB_TOPMOST|MB_SETFOREGROUND \
      "${PRODUCT} was updated, but it could not be started: another program holds its file$\n$\n$INSTDIR\vantorel.exe$\n$\nClose that program (a backup or antivirus program, for one), then start ${PRODUCT} again."
  ${Else}
    MessageBox MB_OK|MB_ICONSTOP|MB_TOPMOST|MB_SETFOREGROUND \
      "${PRODUCT} could not be updated or started: another program holds its file$\n$\n$INSTDIR\vantorel.exe$\n$\nClose that program (a backup or antivirus program, for one), then start ${PRODUCT} again."
  ${EndIf}
FunctionEnd

Section "${PRODUCT}"
  ; The program is put in place by InstallProgram, a function, whose File NSIS does not count in
  ; the section's size: the folder page's space required would say nothing is needed.
  AddSize ${PROGRAM_KB}
  SetOutPath "$INSTDIR"

  ; An update waits for the program that started it, which is ending by itself. By hand, the
  ; user is asked first.
  ${If} $Update != 1
    Call FindProgramHere
    ${If} $R0 != 0
      MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION \
        "${PRODUCT} is running. It has to close before it can be installed.$\n$\nClose ${PRODUCT} and go on?" \
        /SD IDOK IDOK close_it
      DetailPrint "${PRODUCT} is running; nothing was installed."
      SetErrorLevel 2
      Quit
      close_it:
      Call CloseRunningProgram
    ${EndIf}
  ${EndIf}

  Call FreeProgramFile
  ${If} $0 != 1
    SetErrorLevel 2
    ${If} $Update == 1
      ; The update cannot replace the program now: it starts again as it was, or as the new
      ; version should its file come free while that is tried.
      Call StartAgain
      ${If} $Installed == 1
        SetErrorLevel 0
      ${EndIf}
      Quit
    ${EndIf}
    MessageBox MB_OK|MB_ICONSTOP \
      "${PRODUCT} is still running, so it could not be replaced. Nothing was installed.$\n$\nQuit ${PRODUCT} from its tray icon, then run this installer again." \
      /SD IDOK
    Quit
  ${EndIf}

  Call InstallProgram

  ; Started again, as the updater asks, with the arguments the program had.
  ${If} $Update == 1
    Call StartAgain
  ${EndIf}
SectionEnd

Section "Uninstall"
  ; Nothing goes while the program runs: it would stay on disk, running, with no way left to
  ; remove it.
  Call un.CloseRunningProgram
  Call un.FreeProgramFile
  ${If} $0 != 1
    MessageBox MB_OK|MB_ICONSTOP \
      "${PRODUCT} is still running and did not close, so nothing was removed.$\n$\nQuit ${PRODUCT} from its tray icon, then uninstall it again." \
      /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}

  ; Start with Windows would otherwise name a program that is gone; a value that names a copy
  ; in another folder is that copy's, and stays. The program writes it quoted, with arguments.
  ReadRegStr $R7 HKCU "${RUN_KEY}" "${NAME_KEY}"
  ${If} $R7 != ""
    StrCpy $R6 $R7 1
    ${If} $R6 == '"'
      StrCpy $R7 $R7 "" 1
      ${WordFind} "$R7" '"' "+1" $R7
    ${Else}
      ${WordFind} "$R7" " " "+1" $R7
    ${EndIf}
    ${GetParent} $R7 $R1
    Call un.IsInstallFolder
    ${If} $R0 == 1
      DeleteRegValue HKCU "${RUN_KEY}" "${NAME_KEY}"
    ${EndIf}
  ${EndIf}

  Delete "$INSTDIR\uninstall.exe"
  ; What the program's last update left beside it.
  Delete "$INSTDIR\vantorel-update.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${NAME_KEY}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; The web view's data goes too, unless a copy from another folder still runs and uses it.
  FindWindow $R0 "${INSTANCE_CLASS}" "${INSTANCE_TITLE}"
  ${If} $R0 == 0
    RMDir /r "${WEBVIEW_DATA}"
    RMDir "$LOCALAPPDATA\${IDENTIFIER}"
  ${EndIf}
  ; The settings and the Trakt login (%APPDATA%\com.vantorel.app) are the user's: they stay.
SectionEnd
