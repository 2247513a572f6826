; Vantorel's installer for Windows: a per-user install (no administrator rights) into
; %LOCALAPPDATA%\Programs\Vantorel with a Start menu entry and an uninstaller that leaves the
; user's settings (%APPDATA%\com.vantorel.app) where they are. Built with makensis:
;
;   makensis -DVERSION=0.1.5 -DPROGRAM=vantorel.exe -DOUTPUT=vantorel-setup.exe [-DICON=x.ico]
;            vantorel.nsi
;
; Run silently by the updater: `vantorel-setup.exe /S /RESTART -- ARGUMENTS`. It waits for the
; running Vantorel to end (its file cannot be replaced before), installs, and with /RESTART
; starts the installed program with ARGUMENTS, everything after " -- " as written.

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
!include WordFunc.nsh

!define PRODUCT "Vantorel"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; How long a running Vantorel may take to end before the install gives up: 150 times 200 ms.
!define WAIT_TRIES 150

Name "${PRODUCT}"
OutFile "${OUTPUT}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
!ifdef ICON
  Icon "${ICON}"
  UninstallIcon "${ICON}"
!endif

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "LegalCopyright" "The Vantorel developers"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "${PRODUCT}"
  SetOutPath "$INSTDIR"

  ; The program's file can be replaced only once the running program has ended.
  StrCpy $0 0
  ${Do}
    ClearErrors
    ${IfNot} ${FileExists} "$INSTDIR\vantorel.exe"
      ${Break}
    ${EndIf}
    Delete "$INSTDIR\vantorel.exe"
    ${IfNot} ${Errors}
      ${Break}
    ${EndIf}
    IntOp $0 $0 + 1
    ${If} $0 >= ${WAIT_TRIES}
      SetErrorLevel 2
      DetailPrint "${PRODUCT} is still running; nothing was installed."
      Abort
    ${EndIf}
    Sleep 200
  ${Loop}

  File "/oname=vantorel.exe" "${PROGRAM}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\vantorel.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vantorel.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ; Started again, as the updater asks, with the arguments the program had.
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} "$R0" "/RESTART" $R1
  ${IfNot} ${Errors}
    ${WordFind} "$R0" " -- " "E+1}" $R2
    ${If} ${Errors}
      StrCpy $R2 ""
    ${EndIf}
    Exec '"$INSTDIR\vantorel.exe" $R2'
  ${EndIf}
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\vantorel.exe"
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
