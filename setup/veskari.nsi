; The Windows setup of Veskari: installs veskari.exe for all users and writes
; uninstall.exe beside it, which removes the program ("--uninstall") or moves
; it to another folder ("--modify").
;
; makensis -DVERSION=0.2.1 -DVERSION_QUAD=0.2.1.0 -DEXE=<veskari.exe> -DICON=<veskari.ico>
;          -DOUTFILE=<veskari-setup.exe> [-DSITE=<web site>] veskari.nsi
;
; Setup, silently:       veskari-setup.exe /S [/D=C:\Folder]   (/D last, unquoted)
; Remove, silently:      uninstall.exe --uninstall /S
; Move, silently:        uninstall.exe --modify --to=C:\Other /S

!ifndef VERSION | VERSION_QUAD | EXE | ICON | OUTFILE
  !error "VERSION, VERSION_QUAD, EXE, ICON and OUTFILE must be defined"
!endif

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define NAME "Veskari"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Veskari"
!define SHORTCUT "$SMPROGRAMS\Veskari.lnk"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Veskari"
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1033 "FileDescription" "${NAME} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${NAME}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${NAME}"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include StrFunc.nsh
!include x64.nsh

${UnStrStr}

Var Mode      ; uninstaller: "uninstall" or "modify"
Var NewDir    ; uninstaller: where --modify moves the program
Var OldDir    ; where the program was before

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES

!define MUI_PAGE_CUSTOMFUNCTION_PRE un.OnlyWhenRemoving
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_PAGE_CUSTOMFUNCTION_PRE un.OnlyWhenMoving
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE un.CheckNewFolder
!define MUI_DIRECTORYPAGE_VARIABLE $NewDir
!define MUI_DIRECTORYPAGE_TEXT_TOP "Setup will move ${NAME} to the folder below. Your settings stay where they are."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "New folder"
!insertmacro MUI_UNPAGE_DIRECTORY
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; ---------------------------------------------------------------------------
; Shared steps, as macros so that installer and uninstaller each get a copy.

; Waits until the program in DIR has ended: a running executable cannot be
; opened for writing. Gives up after 30 seconds, or asks when not silent.
!macro WaitForProgram DIR
  Push $0
  Push $1
  StrCpy $1 0
  ${Do}
    ${IfNot} ${FileExists} "${DIR}\veskari.exe"
      ${Break}
    ${EndIf}
    ClearErrors
    FileOpen $0 "${DIR}\veskari.exe" a
    ${IfNot} ${Errors}
      FileClose $0
      ${Break}
    ${EndIf}
    IntOp $1 $1 + 1
    ${If} $1 >= 60
      ${If} ${Silent}
      ${OrIf} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${NAME} is still running from ${DIR}. Close it, then choose Retry." /SD IDCANCEL IDCANCEL`
        SetErrorLevel 5
        Quit
      ${EndIf}
      StrCpy $1 0
    ${EndIf}
    Sleep 500
  ${Loop}
  Pop $1
  Pop $0
!macroend

; The uninstall key, pointing at the program in DIR.
!macro WriteUninstallKey DIR
  SetRegView 64
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "${NAME}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayIcon" "${DIR}\veskari.exe,0"
  WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "${DIR}"
  WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"${DIR}\uninstall.exe" --uninstall'
  WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '"${DIR}\uninstall.exe" --uninstall /S'
  WriteRegStr HKLM "${UNINST_KEY}" "ModifyPath" '"${DIR}\uninstall.exe" --modify'
  !ifdef SITE
    WriteRegStr HKLM "${UNINST_KEY}" "URLInfoAbout" "${SITE}"
  !endif
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 0
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1
  Push $0
  Push $1
  Push $2
  ${GetSize} "${DIR}" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINST_KEY}" "EstimatedSize" $0
  Pop $2
  Pop $1
  Pop $0
!macroend

!macro WriteShortcut DIR
  SetShellVarContext all
  CreateShortcut "${SHORTCUT}" "${DIR}\veskari.exe" "" "${DIR}\veskari.exe" 0
!macroend

; Removes the program's own two files from DIR, and DIR itself when that
; leaves it empty; nothing else in it is touched.
!macro RemoveProgramFiles DIR
  Delete "${DIR}\veskari.exe"
  Delete "${DIR}\uninstall.exe"
  RMDir "${DIR}"
!macroend

; ---------------------------------------------------------------------------
; Setup

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${NAME} needs a 64-bit edition of Windows." /SD IDOK
    Abort
  ${EndIf}
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_ICONSTOP "Setup needs administrator rights to install ${NAME} for all users." /SD IDOK
    SetErrorLevel 740
    Quit
  ${EndIf}
  SetRegView 64
  ReadRegStr $OldDir HKLM "${UNINST_KEY}" "InstallLocation"
  ; An update goes where the program already is, unless /D= named a folder.
  ${If} $OldDir != ""
  ${AndIf} $INSTDIR == "$PROGRAMFILES64\Veskari"
    StrCpy $INSTDIR $OldDir
  ${EndIf}
FunctionEnd

Section "Install"
  !insertmacro WaitForProgram "$INSTDIR"
  ${If} $OldDir != ""
  ${AndIf} $OldDir != $INSTDIR
    !insertmacro WaitForProgram "$OldDir"
  ${EndIf}

  SetOutPath "$INSTDIR"
  ClearErrors
  File "/oname=veskari.exe" "${EXE}"
  ${If} ${Errors}
    Abort "Couldn't write $INSTDIR\veskari.exe."
  ${EndIf}
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; Installed into another folder than before: the old copy goes.
  ${If} $OldDir != ""
  ${AndIf} $OldDir != $INSTDIR
    !insertmacro RemoveProgramFiles "$OldDir"
  ${EndIf}

  !insertmacro WriteUninstallKey "$INSTDIR"
  !insertmacro WriteShortcut "$INSTDIR"
SectionEnd

; ---------------------------------------------------------------------------
; uninstall.exe

Function un.onInit
  SetRegView 64
  StrCpy $OldDir $INSTDIR
  StrCpy $NewDir $INSTDIR
  ${GetParameters} $0
  StrCpy $0 " $0 "
  ${UnStrStr} $1 $0 " --modify "
  ${If} $1 != ""
    StrCpy $Mode "modify"
    ${UnStrStr} $1 $0 "--to="
    ${If} $1 != ""
      ; Quoted as a whole ("--to=C:\A B") or after the sign (--to="C:\A B"),
      ; the folder runs to the closing quote; unquoted, to the next blank.
      StrLen $3 $1
      StrLen $4 $0
      IntOp $4 $4 - $3
      IntOp $4 $4 - 1
      StrCpy $5 $0 1 $4
      StrCpy $1 $1 "" 5
      StrCpy $2 $1 1
      ${If} $2 == '"'
        StrCpy $1 $1 "" 1
        StrCpy $5 '"'
      ${EndIf}
      ${If} $5 == '"'
        ${UnStrStr} $3 $1 '"'
      ${Else}
        ${UnStrStr} $3 $1 " "
      ${EndIf}
      StrLen $3 $3
      StrLen $4 $1
      IntOp $4 $4 - $3
      StrCpy $NewDir $1 $4
    ${EndIf}
  ${Else}
    ; "--uninstall", and no argument at all (as some tools start it), remove.
    StrCpy $Mode "uninstall"
  ${EndIf}
  ${If} $Mode == "modify"
  ${AndIf} ${Silent}
  ${AndIf} $NewDir == $OldDir
    ; Nothing to move to.
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd

Function un.OnlyWhenRemoving
  ${If} $Mode != "uninstall"
    Abort
  ${EndIf}
FunctionEnd

Function un.OnlyWhenMoving
  ${If} $Mode != "modify"
    Abort
  ${EndIf}
FunctionEnd

Function un.CheckNewFolder
  ${If} ${FileExists} "$NewDir\*.*"
  ${AndIf} ${FileExists} "$NewDir\veskari.exe"
  ${AndIf} $NewDir != $OldDir
    MessageBox MB_ICONEXCLAMATION "That folder already holds a copy of ${NAME}. Choose another folder."
    Abort
  ${EndIf}
FunctionEnd

Section "Uninstall"
  !insertmacro WaitForProgram "$OldDir"
  ${If} $Mode == "modify"
    Call un.Move
  ${Else}
    !insertmacro RemoveProgramFiles "$OldDir"
    SetShellVarContext all
    Delete "${SHORTCUT}"
    SetRegView 64
    DeleteRegKey HKLM "${UNINST_KEY}"
  ${EndIf}
SectionEnd

; Copies the program to the new folder, points the key and the shortcut
; there, and only then removes the old copy, so a failure leaves the program
; where it was.
Function un.Move
  ${If} $NewDir == $OldDir
    DetailPrint "${NAME} is already in $OldDir."
    Return
  ${EndIf}
  StrCpy $0 $NewDir 2 1
  StrCpy $1 $NewDir 2
  ${If} $0 != ":\"
  ${AndIf} $1 != "\\"
    SetErrorLevel 2
    Abort "$NewDir is not a full folder path."
  ${EndIf}
  ClearErrors
  CreateDirectory "$NewDir"
  CopyFiles /SILENT "$OldDir\veskari.exe" "$NewDir"
  CopyFiles /SILENT "$OldDir\uninstall.exe" "$NewDir"
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$NewDir\veskari.exe"
  ${OrIfNot} ${FileExists} "$NewDir\uninstall.exe"
    Delete "$NewDir\veskari.exe"
    Delete "$NewDir\uninstall.exe"
    RMDir "$NewDir"
    SetErrorLevel 3
    Abort "Couldn't copy ${NAME} to $NewDir; it stays in $OldDir."
  ${EndIf}
  !insertmacro WriteUninstallKey "$NewDir"
  !insertmacro WriteShortcut "$NewDir"
  !insertmacro RemoveProgramFiles "$OldDir"
  DetailPrint "${NAME} is now in $NewDir."
FunctionEnd
