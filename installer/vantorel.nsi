; Vantorel's installer for Windows: a per-user install (no administrator rights) into
; %LOCALAPPDATA%\Programs\Vantorel with a Start menu entry and an uninstaller that leaves the
; user's settings (%APPDATA%\com.vantorel.app) where they are. Built with makensis:
;
;   makensis -DVERSION=0.1.5 -DPROGRAM=vantorel.exe -DOUTPUT=vantorel-setup.exe [-DICON=x.ico]
;            vantorel.nsi
;
; Run silently by the updater: `vantorel-setup.exe /S /RESTART -- ARGUMENTS`, from beside the
; program that downloaded it. It replaces that program (wherever it was moved to) once it has
; ended, and with /RESTART starts it again with ARGUMENTS, everything after " -- " as written.
; When the program's file stays held past the wait, nothing is installed and the program as it
; was starts again: its next check finds that the update did not take and says so.
;
; A running Vantorel is asked to quit by closing its hidden single-instance window. Installed by
; hand, the installer first says that Vantorel is running and offers to close it; the
; uninstaller closes it and waits. When it will not end, both say so and change nothing.

Unicode true
; A 64-bit installer for a 64-bit program: it runs where only 64-bit Windows programs run (a
; Wine without its 32-bit half, too).
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef VERSION | PROGRAM | OUTPUT
  !error "VERSION, PROGRAM and OUTPUT must be defined"
!endif

!include FileFunc.nsh
!include LogicLib.nsh
!include MUI2.nsh
!include WinMessages.nsh
!include WordFunc.nsh

!define PRODUCT "Vantorel"
!define PUBLISHER "The Vantorel developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; The running program's hidden single-instance window: closing it ends the program.
!define INSTANCE_CLASS "com.vantorel.app-sic"
!define INSTANCE_TITLE "com.vantorel.app-siw"
; How long a running Vantorel may take to end before nothing is changed: 150 times 200 ms.
!define WAIT_TRIES 150

Name "${PRODUCT}"
OutFile "${OUTPUT}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

; Set by /RESTART: this run installs an update.
Var Update
; What the program is started again with after an update.
Var Arguments

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\vantorel.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Run ${PRODUCT}"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Waits until the program's file in $INSTDIR can be removed, as it can once no program runs
; from it, and removes it: $0 is 1 when it is gone (or was never there), 0 when it is still
; held after the wait.
!macro FREE_PROGRAM_FILE UN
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
      ${If} $1 >= ${WAIT_TRIES}
        ${Break}
      ${EndIf}
      Sleep 200
    ${Loop}
  FunctionEnd

  ; Asks the running program to quit, when one runs.
  Function ${UN}CloseRunningProgram
    FindWindow $1 "${INSTANCE_CLASS}" "${INSTANCE_TITLE}"
    ${If} $1 <> 0
      DetailPrint "Closing ${PRODUCT}..."
      SendMessage $1 ${WM_CLOSE} 0 0 /TIMEOUT=5000
    ${EndIf}
  FunctionEnd
!macroend
!insertmacro FREE_PROGRAM_FILE ""
!insertmacro FREE_PROGRAM_FILE "un."

Function .onInit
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

Section "${PRODUCT}"
  SetOutPath "$INSTDIR"

  ; An update waits for the program that started it, which is ending by itself. By hand, the
  ; user is asked first.
  ${If} $Update != 1
    FindWindow $1 "${INSTANCE_CLASS}" "${INSTANCE_TITLE}"
    ${If} $1 <> 0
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
      ; The update cannot replace the program: it starts again as it was.
      Exec '"$INSTDIR\vantorel.exe" $Arguments'
      Quit
    ${EndIf}
    MessageBox MB_OK|MB_ICONSTOP \
      "${PRODUCT} is still running, so it could not be replaced. Nothing was installed.$\n$\nQuit ${PRODUCT} from its tray icon, then run this installer again." \
      /SD IDOK
    Quit
  ${EndIf}

  File "/oname=vantorel.exe" "${PROGRAM}"

  ; An update of a copy outside the registered install replaces that copy only.
  ReadRegStr $R3 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $Update != 1
  ${OrIf} $R3 == ""
  ${OrIf} $R3 == $INSTDIR
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\vantorel.exe"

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

  ; Started again, as the updater asks, with the arguments the program had.
  ${If} $Update == 1
    Exec '"$INSTDIR\vantorel.exe" $Arguments'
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

  Delete "$INSTDIR\uninstall.exe"
  ; What the program's last update left beside it.
  Delete "$INSTDIR\vantorel-update.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Start with Windows would otherwise name a program that is gone.
  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
  ; The settings and the Trakt login (%APPDATA%\com.vantorel.app) are the user's: they stay.
SectionEnd
