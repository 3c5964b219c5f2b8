; The Windows setup program: listhauler-<version>-setup.exe, in Russian. Installs for all users
; into Program Files (64-bit), adds a Start menu entry and «Открыть с помощью → Listhauler» for
; the playlist types (never the default program for them), and an uninstaller that takes all of
; it away again and offers to remove the settings too. /S installs and uninstalls without
; questions, keeping the settings.
; Built by scripts/windows/package.sh: makensis -DVERSION=… -DOUTFILE=… -DICON=… -DLICENSE=…
; -DSIZE_KB=… with files.nsh beside it, which names every file of the stage folder (File and
; Delete lines), the licences of the libraries in licenses\ among them.
Unicode true
; A 64-bit setup program for a 64-bit program: it runs wherever the program does, a Wine
; without its 32-bit part included.
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "x64.nsh"

!define APP "Listhauler"
!define PROGID "Listhauler.Playlist"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"
!define APP_KEY "Software\Classes\Applications\listhauler.exe"
; Where the programs keep the options a person set (QSettings "Listhauler", "Listhauler").
!define SETTINGS_KEY "Software\${APP}\${APP}"

Name "${APP}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APP}"
RequestExecutionLevel admin
BrandingText "${APP} ${VERSION}"
VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductName" "${APP}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка ${APP}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "The Listhauler developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\listhauler.exe"
!insertmacro MUI_PAGE_WELCOME
; The GPL asks nothing of a person who installs and runs the program: the page shows it and
; goes on, with no «Принимаю».
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Listhauler — свободная программа: её можно распространять и изменять на условиях GNU GPL версии 3 или более поздней. Лицензии библиотек, которые установлены вместе с ней, и откуда взяты их исходные тексты, — в папке licenses."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

; The playlist types that «Открыть с помощью» offers the program for.
!macro ForEachType MACRO
  !insertmacro ${MACRO} ".m3u"
  !insertmacro ${MACRO} ".m3u8"
  !insertmacro ${MACRO} ".pls"
  !insertmacro ${MACRO} ".xspf"
  !insertmacro ${MACRO} ".wpl"
  !insertmacro ${MACRO} ".asx"
  !insertmacro ${MACRO} ".wax"
!macroend

!macro OfferFor EXT
  WriteRegStr HKLM "Software\Classes\${EXT}\OpenWithProgids" "${PROGID}" ""
  WriteRegStr HKLM "${APP_KEY}\SupportedTypes" "${EXT}" ""
!macroend

!macro WithdrawFrom EXT
  DeleteRegValue HKLM "Software\Classes\${EXT}\OpenWithProgids" "${PROGID}"
  ; Only what is left empty: other programs' entries and the type's own default stay.
  DeleteRegKey /ifempty HKLM "Software\Classes\${EXT}\OpenWithProgids"
  DeleteRegKey /ifempty HKLM "Software\Classes\${EXT}"
!macroend

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "Для ${APP} нужна 64-разрядная Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "${APP}"
  SetOutPath "$INSTDIR"
  !include "files.nsh"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\listhauler.exe" "" "$INSTDIR\listhauler.exe" 0

  WriteRegStr HKLM "Software\Classes\${PROGID}" "" "Список воспроизведения"
  WriteRegStr HKLM "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\listhauler.exe,0"
  WriteRegStr HKLM "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\listhauler.exe" "%1"'
  WriteRegStr HKLM "${APP_KEY}" "FriendlyAppName" "${APP}"
  WriteRegStr HKLM "${APP_KEY}\DefaultIcon" "" "$INSTDIR\listhauler.exe,0"
  WriteRegStr HKLM "${APP_KEY}\shell\open\command" "" '"$INSTDIR\listhauler.exe" "%1"'
  !insertmacro ForEachType OfferFor

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Listhauler developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\listhauler.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${APP}.lnk"
  !insertmacro ForEachType WithdrawFrom
  DeleteRegKey HKLM "${APP_KEY}"
  DeleteRegKey HKLM "Software\Classes\${PROGID}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  !include "unfiles.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; The settings are the person's own: removed only when asked for; /S keeps them, so that a
  ; silent upgrade (uninstall, then install) loses nothing.
  MessageBox MB_YESNO|MB_ICONQUESTION "Удалить и настройки ${APP}?" /SD IDNO IDNO keepSettings
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  DeleteRegKey /ifempty HKCU "Software\${APP}"
  keepSettings:
SectionEnd
