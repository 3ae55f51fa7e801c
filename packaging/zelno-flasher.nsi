; The Windows installer, made by scripts/windows.sh with Debian's makensis:
;   makensis -DVERSION=<x.y.z> -DFILES=<install list> -DUNFILES=<uninstall list>
;            -DOUTFILE=<setup.exe> packaging/zelno-flasher.nsi
; It installs the package's files for the user who runs it (no administrator rights): the
; board library, its driver file and Zelno.ini go into the program's folder, which is then
; the user's own to write. The lists are made from the same folder as the zip, so the
; uninstaller removes exactly what was installed and leaves every other file.
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define NAME "Zelno Flasher"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ZelnoFlasher"

Name "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${NAME}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${NAME} setup"
VIAddVersionKey "LegalCopyright" "MIT licence, see LICENSE.txt"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetShellVarContext current
FunctionEnd

Section "Install"
  SetShellVarContext current
  ; A file that cannot be written (for example a program still running from the folder)
  ; stops the installer: with /S it ends with exit code 2.
  AllowSkipFiles off
  !include "${FILES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\zelno-flasher.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zelno-flasher.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Zelno Flasher developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  SetShellVarContext current
  ; Only a folder this installer filled is emptied: one without the window's program, or
  ; one the list of programs does not name, is left alone (exit code 2).
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  IfFileExists "$INSTDIR\zelno-flasher.exe" 0 not_ours
  StrCmp $0 $INSTDIR 0 not_ours
  Return
not_ours:
  MessageBox MB_OK|MB_ICONSTOP "$INSTDIR holds no installation of ${NAME}; nothing was removed." /SD IDOK
  SetErrorLevel 2
  Quit
FunctionEnd

; Names what is left in the folder: files the user put there (the board's Zelno.dll and
; Zelno.sys, a Zelno.ini, a board log).
Var left
Function un.NameWhatIsLeft
  StrCpy $left ""
  FindFirst $0 $1 "$INSTDIR\*"
loop:
  StrCmp $1 "" done
  StrCmp $1 "." next
  StrCmp $1 ".." next
  StrCmp $left "" 0 +3
    StrCpy $left "$1"
    Goto next
  StrCpy $left "$left, $1"
next:
  FindNext $0 $1
  Goto loop
done:
  FindClose $0
  StrCmp $left "" +3
    DetailPrint "Left in $INSTDIR, not installed by this program: $left"
    MessageBox MB_OK|MB_ICONINFORMATION "$INSTDIR still holds files that were not installed by this program; they were left there:$\r$\n$left" /SD IDOK
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  Delete "$SMPROGRAMS\${NAME}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Call un.NameWhatIsLeft
  ; Removed only when empty: never a folder with the user's files in it.
  RMDir "$INSTDIR"
SectionEnd
