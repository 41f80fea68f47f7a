# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer: the program folder as the build lays it out (boxwright.exe and
# boxwright-cli.exe, bin\ beside them) in Program Files\Boxwright, a Start menu entry, an
# uninstaller and the entry of the system's list of installed programs. The uninstaller asks
# whether to remove the user's work folder as well (No by default). /S installs and uninstalls
# without a question, and leaves the work folder. Built by tools/win-gui.sh:
#
#   makensis -DVERSION=0.9.0 -DPROGRAM=<program folder> -DLICENSE=<LICENSE> -DICON=<.ico> \
#            -DOUTFILE=<exe> boxwright.nsi
#
# 64-bit, so that the programs land in the 64-bit Program Files and the registry's 64-bit view.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "x64.nsh"

!define PRODUCT "Boxwright"
!define PUBLISHER "The Boxwright developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Boxwright"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\boxwright.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "GPL-3.0-or-later"

Function .onInit
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Boxwright"
  SetOutPath "$INSTDIR"
  File "${PROGRAM}/boxwright.exe"
  File "${PROGRAM}/boxwright-cli.exe"
  File "/oname=LICENSE.txt" "${LICENSE}"
  SetOutPath "$INSTDIR\bin"
  File "${PROGRAM}/bin/makesis.exe"
  File "${PROGRAM}/bin/sisinfo.exe"
  File "${PROGRAM}/bin/signsis.exe"
  File "${PROGRAM}/bin/sisinstall.exe"
  File "${PROGRAM}/bin/languages.bwl"
  # The mark of an installed copy: its program folder is not the user's to write, so the work
  # folder moves to the user's own application data.
  FileOpen $0 "$INSTDIR\bin\installed.txt" w
  FileClose $0
  SetOutPath "$INSTDIR"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  SetShellVarContext all
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\boxwright.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\boxwright.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  # Only the files laid down above: a user's files in the folder are left, and so is the folder.
  Delete "$INSTDIR\bin\makesis.exe"
  Delete "$INSTDIR\bin\sisinfo.exe"
  Delete "$INSTDIR\bin\signsis.exe"
  Delete "$INSTDIR\bin\sisinstall.exe"
  Delete "$INSTDIR\bin\languages.bwl"
  Delete "$INSTDIR\bin\installed.txt"
  # What a build leaves when the program folder is its work folder (a run that ended early
  # leaves its scripts too).
  Delete "$INSTDIR\log.txt"
  Delete "$INSTDIR\bin\go.bat"
  Delete "$INSTDIR\bin\del.bat"
  Delete "$INSTDIR\bin\temp.pkg"
  Delete "$INSTDIR\bin\temp.sis"
  Delete "$INSTDIR\bin\res.txt"
  Delete "$INSTDIR\bin\copy.txt"
  Delete "$INSTDIR\bin\popup.txt"
  Delete "$INSTDIR\build.lock"
  RMDir "$INSTDIR\bin"
  Delete "$INSTDIR\boxwright.exe"
  Delete "$INSTDIR\boxwright-cli.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  # The user's work folder only when asked, No being the default and the answer of /S.
  SetShellVarContext current
  StrCmp "$LOCALAPPDATA" "" keep
  IfFileExists "$LOCALAPPDATA\${PRODUCT}\*.*" 0 keep
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
    "Remove the work folder $LOCALAPPDATA\${PRODUCT} as well? It holds the run log and the files of the last build." \
    /SD IDNO IDNO keep
  RMDir /r "$LOCALAPPDATA\${PRODUCT}"
  keep:
SectionEnd
