; The installer of 영상 업로드 for 64-bit Windows: the program folder with its DLLs, a Start-menu
; shortcut, an Add/Remove Programs entry, and a log folder every user of the station may write.
; scripts/build-windows runs makensis with these defined:
;   VERSION       the project version (1.2.3)       FILE_LIST  the generated list of program files
;   CONFIG_SAMPLE the sample settings file           OUT_FILE   the installer to write
Unicode true
Target amd64-unicode
RequestExecutionLevel admin
ManifestDPIAware true
SetCompressor /SOLID lzma

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh
!include "${FILE_LIST}"

!define PROGRAM_NAME "영상 업로드"
!define SHORTCUT_NAME "영상 업로드.lnk"
!define PUBLISHER "cctv-upload maintainers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\cctv-upload"
; Where the MSI package records the folder it installed to.
!define MSI_KEY "Software\cctv-upload"

; Exit codes beside NSIS' own (0 installed, 1 cancelled, 2 stopped while the program still runs).
!define EXIT_BAD_SWITCHES 3
!define EXIT_MSI_INSTALLED 4
!define EXIT_LOG_RIGHTS 5

Name "${PROGRAM_NAME}"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\cctv-upload"
; Installing again (an upgrade) goes where the installed copy keeps its settings and log.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

!define MUI_ICON "${__FILEDIR__}\cctv-upload.ico"
!define MUI_UNICON "${__FILEDIR__}\cctv-upload.ico"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_TEXT "${PROGRAM_NAME} 설치가 끝났습니다.$\r$\n$\r$\n\
    처음 설치했다면 $INSTDIR\CCTV_Config.ini 파일의 save_dir에 녹화 영상 폴더를 적은 뒤 \
    프로그램을 시작하십시오."

!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_KOREAN} "ProductName" "${PROGRAM_NAME}"
VIAddVersionKey /LANG=${LANG_KOREAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_KOREAN} "FileDescription" "${PROGRAM_NAME} 설치"
VIAddVersionKey /LANG=${LANG_KOREAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_KOREAN} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_KOREAN} "LegalCopyright" "${PUBLISHER}"

; 1 when the installer closed a running program, which it starts again once installed.
Var WasRunning

; A running copy is asked to close as closing its window does (cctv-upload --close): the upload in
; flight ends and is sent again later, every upload recorded stays. Copies before 1.1.0 do not know
; the request (they would show their window instead) and are left to the check below.
!macro DEFINE_CLOSE_RUNNING PREFIX
Function ${PREFIX}CloseRunning
    StrCpy $WasRunning 0
    ClearErrors
    GetDLLVersion "$INSTDIR\cctv-upload.exe" $R0 $R1
    ${If} ${Errors}
    ${OrIf} $R0 < 65537
        Return
    ${EndIf}
    nsExec::Exec '"$INSTDIR\cctv-upload.exe" --close'
    Pop $R0
    ${If} $R0 == 0
        StrCpy $WasRunning 1
        DetailPrint "실행 중이던 ${PROGRAM_NAME} 프로그램을 닫았습니다."
    ${EndIf}
FunctionEnd
!macroend
!insertmacro DEFINE_CLOSE_RUNNING ""
!insertmacro DEFINE_CLOSE_RUNNING "un."

; A running copy holds cctv-upload.exe open: replacing or removing files under it would fail half-way.
; Windows refuses to open a running program's file for writing, which tells us it runs. A program
; that has just closed lets go of its file a moment after its lock, hence a few quiet tries first.
!macro DEFINE_CHECK_NOT_RUNNING PREFIX
Function ${PREFIX}CheckNotRunning
    ${IfNot} ${FileExists} "$INSTDIR\cctv-upload.exe"
        Return
    ${EndIf}
    StrCpy $R0 0
retry:
    ClearErrors
    FileOpen $0 "$INSTDIR\cctv-upload.exe" a
    ${IfNot} ${Errors}
        FileClose $0
        Return
    ${EndIf}
    IntOp $R0 $R0 + 1
    ${If} $R0 < 20
        Sleep 500
        Goto retry
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "${PROGRAM_NAME} 프로그램이 실행 중입니다. 프로그램을 닫은 뒤 '다시 시도'를 누르십시오." \
        /SD IDCANCEL IDRETRY retry
    Abort "${PROGRAM_NAME} 프로그램이 실행 중이라 중단했습니다."
FunctionEnd
!macroend
!insertmacro DEFINE_CHECK_NOT_RUNNING ""
!insertmacro DEFINE_CHECK_NOT_RUNNING "un."

; One setting of the [CCTV] section from its switch (/SAVE_DIR="D:\CCTV" and the like), when given.
!macro SettingFromSwitch SWITCH KEY
    ClearErrors
    ${GetOptions} $R0 "${SWITCH}" $R2
    ${IfNot} ${Errors}
        WriteINIStr "$INSTDIR\CCTV_Config.ini" "CCTV" "${KEY}" "$R2"
    ${EndIf}
!macroend

; The operator's settings survive every reinstall unless IT asks to replace them (/REPLACE_CONFIG).
; A new settings file is the one /CONFIG= names (.onInit made sure it is there), else
; CCTV_Config.ini beside the installer, else the sample; the values given as switches go into it.
Function PlaceSettings
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/REPLACE_CONFIG" $R1
    ${If} ${Errors}
    ${AndIf} ${FileExists} "$INSTDIR\CCTV_Config.ini"
        Return
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/CONFIG=" $R1
    ${If} ${Errors}
        StrCpy $R1 "$EXEDIR\CCTV_Config.ini"
    ${EndIf}
    ${If} ${FileExists} $R1
        CopyFiles /SILENT $R1 "$INSTDIR\CCTV_Config.ini"
    ${Else}
        File "/oname=CCTV_Config.ini" "${CONFIG_SAMPLE}"
    ${EndIf}
    !insertmacro SettingFromSwitch "/SAVE_DIR=" "save_dir"
    !insertmacro SettingFromSwitch "/DEL_DAY=" "del_day"
    !insertmacro SettingFromSwitch "/AUTO_START=" "auto_start"
    !insertmacro SettingFromSwitch "/MAX_KBPS=" "max_kbps"
    !insertmacro SettingFromSwitch "/MIN_FREE_MB=" "min_free_mb"
    !insertmacro SettingFromSwitch "/METRICS_FILE=" "metrics_file"
FunctionEnd

Section "${PROGRAM_NAME} 프로그램" SecProgram
    SectionIn RO
    Call CloseRunning
    Call CheckNotRunning
    !insertmacro InstallProgramFiles

    SetOutPath "$INSTDIR"
    Call PlaceSettings

    WriteUninstaller "$INSTDIR\Uninstall.exe"

    ; Every operator account of the station writes the operation log and the day ledgers, and
    ; nothing else in the folder. Builtin Users by SID: its name is translated on a Korean Windows.
    ; Without these rights no operator could record an upload: the install is finished (so it can
    ; be run again or removed) but ends with its own exit code.
    CreateDirectory "$INSTDIR\log"
    nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$INSTDIR\log" /grant *S-1-5-32-545:(OI)(CI)M'
    Pop $0
    ${If} $0 != 0
        SetErrorLevel ${EXIT_LOG_RIGHTS}
        DetailPrint "$INSTDIR\log 폴더에 사용자 쓰기 권한을 주지 못했습니다 (icacls: $0)."
        MessageBox MB_OK|MB_ICONSTOP \
            "$INSTDIR\log 폴더에 사용자 쓰기 권한을 주지 못했습니다 (icacls: $0).$\r$\n\
            관리자가 이 폴더에 Users 그룹의 수정 권한을 직접 주거나 설치를 다시 실행하십시오." /SD IDOK
    ${EndIf}

    SetShellVarContext all
    CreateShortcut "$SMPROGRAMS\${SHORTCUT_NAME}" "$INSTDIR\cctv-upload.exe"

    SectionGetSize ${SecProgram} $0
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PROGRAM_NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\cctv-upload.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; For stations whose settings say auto_start=1: the program starts with every user's session.
Section /o "로그인할 때 자동 실행" SecAutostart
    SetOutPath "$INSTDIR"
    SetShellVarContext all
    CreateShortcut "$SMSTARTUP\${SHORTCUT_NAME}" "$INSTDIR\cctv-upload.exe"
SectionEnd

; Unticking the option on a reinstall takes the program out of the Startup folder again.
Section "-RemoveAutostart"
    ${IfNot} ${SectionIsSelected} ${SecAutostart}
        SetShellVarContext all
        Delete "$SMSTARTUP\${SHORTCUT_NAME}"
    ${EndIf}
SectionEnd

; The program closed for the install starts again, as the user it ran as would start it. An
; installer in session 0 (a management tool's system account) has no desktop to start it on:
; there it comes back at the next log on, from the Startup folder.
Section "-RestartProgram"
    ${If} $WasRunning == 1
        System::Call 'kernel32::GetCurrentProcessId()i.r0'
        System::Call 'kernel32::ProcessIdToSessionId(ir0, *i0 r1)i.r2'
        ${If} $2 != 0
        ${AndIf} $1 == 0
            DetailPrint "${PROGRAM_NAME} 프로그램은 다음 로그인 때 다시 시작됩니다."
        ${Else}
            SetOutPath "$INSTDIR"
            Exec '"$INSTDIR\cctv-upload.exe"'
            DetailPrint "${PROGRAM_NAME} 프로그램을 다시 시작했습니다."
        ${EndIf}
    ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} \
        "프로그램과 실행에 필요한 파일, 시작 메뉴의 바로 가기, 작업 기록을 남기는 log 폴더."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecAutostart} \
        "어느 사용자든 Windows에 로그인하면 ${PROGRAM_NAME}가 바로 시작됩니다. \
        설정 파일에 auto_start=1이 있으면 작업시작도 저절로 눌립니다."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; Refuses with an exit code, before anything is touched.
!macro Refuse CODE TEXT
    SetErrorLevel ${CODE}
    MessageBox MB_OK|MB_ICONSTOP "${TEXT}" /SD IDOK
    Abort
!macroend

; Everything the switches ask for is checked before the installation is touched: a refused run
; leaves the station as it was. The Startup option starts ticked when the installed copy already
; starts with Windows, so a reinstall keeps it; /AUTOSTART ticks it and /NOAUTOSTART unticks it.
Function .onInit
    SetShellVarContext all
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/CONFIG=" $1
    ${IfNot} ${Errors}
    ${AndIfNot} ${FileExists} $1
        !insertmacro Refuse ${EXIT_BAD_SWITCHES} "설정 파일을 찾을 수 없습니다: $1$\r$\n아무것도 바꾸지 않았습니다."
    ${EndIf}
    ClearErrors
    ${GetOptions} $0 "/AUTOSTART" $1
    ${IfNot} ${Errors}
        ClearErrors
        ${GetOptions} $0 "/NOAUTOSTART" $1
        ${IfNot} ${Errors}
            !insertmacro Refuse ${EXIT_BAD_SWITCHES} "/AUTOSTART와 /NOAUTOSTART는 함께 쓸 수 없습니다.$\r$\n아무것도 바꾸지 않았습니다."
        ${EndIf}
    ${EndIf}
    ; One installation per station: two would run two programs on two ledgers.
    ReadRegStr $1 HKLM "${MSI_KEY}" "InstallDir"
    ${If} $1 != ""
        !insertmacro Refuse ${EXIT_MSI_INSTALLED} "${PROGRAM_NAME}는 이미 MSI 패키지로 $1 에 설치되어 있습니다.$\r$\n\
            MSI 패키지로 업그레이드하거나, 그 설치를 먼저 제거하십시오. 아무것도 바꾸지 않았습니다."
    ${EndIf}

    ${If} ${FileExists} "$SMSTARTUP\${SHORTCUT_NAME}"
        !insertmacro SelectSection ${SecAutostart}
    ${EndIf}
    ClearErrors
    ${GetOptions} $0 "/AUTOSTART" $1
    ${IfNot} ${Errors}
        !insertmacro SelectSection ${SecAutostart}
    ${EndIf}
    ClearErrors
    ${GetOptions} $0 "/NOAUTOSTART" $1
    ${IfNot} ${Errors}
        !insertmacro UnselectSection ${SecAutostart}
    ${EndIf}
FunctionEnd

; The settings file and the log folder with its day ledgers stay for a later install.
Section "Uninstall"
    Call un.CloseRunning
    Call un.CheckNotRunning
    SetShellVarContext all
    Delete "$SMPROGRAMS\${SHORTCUT_NAME}"
    Delete "$SMSTARTUP\${SHORTCUT_NAME}"
    !insertmacro RemoveProgramFiles
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
