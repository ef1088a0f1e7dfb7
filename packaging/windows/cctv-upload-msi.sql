# What scripts/make-msi adds with msibuild to the database wixl built from cctv-upload.wxs: one
# statement per `;`, lines starting with # are comments. @VERSION@ becomes the package's version,
# @PROGRAM_COMPONENT@ the GUID of the
# component whose key path is cctv-upload.exe (wixl derives it from the file's place, so every
# build has the same one, which is what lets a later package find the installed copy).

# Korean texts, stored in code page 949 (make-msi sets the database's code page first).
UPDATE Property SET Value = '영상 업로드' WHERE Property = 'ProductName';
UPDATE Shortcut SET Name = 'CCTVUP~1|영상 업로드' WHERE Shortcut = 'MenuShortcut';
UPDATE Shortcut SET Name = 'CCTVUP~1|영상 업로드' WHERE Shortcut = 'StartupShortcut';
UPDATE Feature SET Title = '영상 업로드' WHERE Feature = 'Program';
UPDATE LaunchCondition SET Description = '더 새로운 버전의 영상 업로드가 이미 설치되어 있습니다.'
    WHERE Condition = 'NOT WIX_DOWNGRADE_DETECTED';

# The installed copy, wherever it is: its folder, its program (found through the program's
# component), and whether it starts with Windows.
CREATE TABLE CompLocator (Signature_ CHAR(72) NOT NULL, ComponentId CHAR(38) NOT NULL, Type SHORT
    PRIMARY KEY Signature_);
CREATE TABLE DrLocator (Signature_ CHAR(72) NOT NULL, Parent CHAR(72), Path CHAR(255), Depth SHORT
    PRIMARY KEY Signature_, Parent, Path);
# The folder as the installed package recorded it (HKLM, 64-bit view, a folder that exists): Wine's
# msi finds no folder through a component.
INSERT INTO RegLocator (Signature_, Root, `Key`, Name, Type) VALUES ('InstalledDir', 2, 'Software\cctv-upload', 'InstallDir', 16);
INSERT INTO CompLocator (Signature_, ComponentId, Type) VALUES ('InstalledExe', '@PROGRAM_COMPONENT@', 1);
INSERT INTO Signature (Signature, FileName) VALUES ('InstalledExe', 'cctv-upload.exe');
INSERT INTO AppSearch (Property, Signature_) VALUES ('INSTALLED_DIR', 'InstalledDir');
INSERT INTO AppSearch (Property, Signature_) VALUES ('INSTALLED_EXE', 'InstalledExe');
# HKLM, 64-bit view, the raw value ("#1").
INSERT INTO RegLocator (Signature_, Root, `Key`, Name, Type)
    VALUES ('InstalledAutostart', 2, 'Software\cctv-upload', 'StartupShortcut', 18);
INSERT INTO AppSearch (Property, Signature_) VALUES ('INSTALLED_AUTOSTART', 'InstalledAutostart');

# One installation per station: a copy the NSIS installer (cctv-upload-setup.exe) made keeps its
# folder in its Add/Remove Programs entry, and a second program beside it would keep ledgers of its
# own. The package refuses before it changes anything, and says where that copy is.
INSERT INTO RegLocator (Signature_, Root, `Key`, Name, Type)
    VALUES ('SetupInstalledDir', 2, 'Software\Microsoft\Windows\CurrentVersion\Uninstall\cctv-upload', 'InstallLocation', 18);
INSERT INTO AppSearch (Property, Signature_) VALUES ('SETUP_INSTALLED_DIR', 'SetupInstalledDir');
INSERT INTO LaunchCondition (Condition, Description) VALUES ('Installed OR NOT SETUP_INSTALLED_DIR',
    '영상 업로드가 이미 설치 프로그램(cctv-upload-setup.exe)으로 [SETUP_INSTALLED_DIR] 에 설치되어 있습니다. 그 설치 프로그램으로 업그레이드하거나, 그 설치를 먼저 제거하십시오. 아무것도 바꾸지 않았습니다.');

# Whether a settings file is where the program goes: the folder INSTALLDIR names, else the
# installed copy's, else the default one.
INSERT INTO Signature (Signature, FileName) VALUES ('SettingsInInstalled', 'CCTV_Config.ini');
INSERT INTO Signature (Signature, FileName) VALUES ('SettingsInSearchDir', 'CCTV_Config.ini');
INSERT INTO DrLocator (Signature_, Parent, Depth) VALUES ('SettingsInInstalled', 'InstalledDir', 0);
INSERT INTO DrLocator (Signature_, Path, Depth) VALUES ('SettingsInSearchDir', '[SEARCHDIR]', 0);
INSERT INTO AppSearch (Property, Signature_) VALUES ('SETTINGS_IN_INSTALLED', 'SettingsInInstalled');
INSERT INTO AppSearch (Property, Signature_) VALUES ('SETTINGS_IN_SEARCHDIR', 'SettingsInSearchDir');

INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('SearchGivenDir', 51, 'SEARCHDIR', '[INSTALLDIR]');
INSERT INTO CustomAction (Action, Type, Source, Target)
    VALUES ('SearchDefaultDir', 51, 'SEARCHDIR', '[ProgramFiles64Folder]cctv-upload\');
INSERT INTO CustomAction (Action, Type, Source, Target)
    VALUES ('SettingsOfInstalledCopy', 51, 'SETTINGS_FOUND', '[SETTINGS_IN_INSTALLED]');
INSERT INTO CustomAction (Action, Type, Source, Target)
    VALUES ('SettingsOfSearchDir', 51, 'SETTINGS_FOUND', '[SETTINGS_IN_SEARCHDIR]');
# An upgrade goes where the installed copy is, with its settings and ledgers; an uninstall finds
# the files there (Wine's msi would look in the default folder).
INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('UseInstalledDir', 51, 'INSTALLDIR', '[INSTALLED_DIR]');
# The Startup shortcut stays through an upgrade unless AUTOSTART=0, and its component stays
# enabled for the uninstall that removes it.
INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('KeepAutostart', 51, 'AUTOSTART', '1');
# Replaced settings: the sample goes over a file the operator edited, which Windows Installer
# would otherwise keep as user data.
INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('ReplaceSettings', 51, 'REINSTALLMODE', 'amus');

INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('SearchGivenDir', 'INSTALLDIR', 30);
INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('SearchDefaultDir', 'NOT INSTALLDIR', 31);
INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('AppSearch', 50);
INSERT INTO InstallExecuteSequence (Action, Condition, Sequence)
    VALUES ('SettingsOfInstalledCopy', 'NOT INSTALLDIR AND INSTALLED_DIR', 51);
INSERT INTO InstallExecuteSequence (Action, Condition, Sequence)
    VALUES ('SettingsOfSearchDir', 'INSTALLDIR OR NOT INSTALLED_DIR', 52);
INSERT INTO InstallExecuteSequence (Action, Condition, Sequence)
    VALUES ('UseInstalledDir', 'NOT INSTALLDIR AND INSTALLED_DIR', 53);
INSERT INTO InstallExecuteSequence (Action, Condition, Sequence)
    VALUES ('KeepAutostart', 'NOT AUTOSTART AND INSTALLED_AUTOSTART', 54);
INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('ReplaceSettings', 'REPLACE_CONFIG = 1', 55);

# The settings file: the sample, or the file CONFIG names, only where there is none or with
# REPLACE_CONFIG=1; never removed. The keys given as properties go into the new file only, one
# component each so that an absent property writes nothing.
UPDATE Component SET Attributes = 272, Condition = '(NOT SETTINGS_FOUND OR REPLACE_CONFIG = 1) AND NOT CONFIG'
    WHERE Component = 'SettingsSample';
INSERT INTO Component (Component, ComponentId, Directory_, Attributes, Condition)
    VALUES ('SettingsGiven', '{B09AF4C0-45F4-42E5-B95A-4791C6AE106F}', 'INSTALLDIR', 272,
    '(NOT SETTINGS_FOUND OR REPLACE_CONFIG = 1) AND CONFIG');
INSERT INTO FeatureComponents (Feature_, Component_) VALUES ('Program', 'SettingsGiven');
CREATE TABLE MoveFile (FileKey CHAR(72) NOT NULL, Component_ CHAR(72) NOT NULL, SourceName CHAR(255)
    LOCALIZABLE, DestName CHAR(255) LOCALIZABLE, SourceFolder CHAR(72), DestFolder CHAR(72) NOT NULL,
    Options SHORT NOT NULL PRIMARY KEY FileKey);
INSERT INTO MoveFile (FileKey, Component_, DestName, SourceFolder, DestFolder, Options)
    VALUES ('SettingsGiven', 'SettingsGiven', 'CCTV_Config.ini', 'CONFIG', 'INSTALLDIR', 0);
INSERT INTO RemoveFile (FileKey, Component_, FileName, DirProperty, InstallMode)
    VALUES ('ReplaceSample', 'SettingsSample', 'CCTV_Config.ini', 'INSTALLDIR', 1);
INSERT INTO RemoveFile (FileKey, Component_, FileName, DirProperty, InstallMode)
    VALUES ('ReplaceGiven', 'SettingsGiven', 'CCTV_Config.ini', 'INSTALLDIR', 1);
INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('MoveFiles', 3800);

CREATE TABLE IniFile (IniFile CHAR(72) NOT NULL, FileName CHAR(255) NOT NULL LOCALIZABLE,
    DirProperty CHAR(72), Section CHAR(96) NOT NULL LOCALIZABLE, `Key` CHAR(128) NOT NULL LOCALIZABLE,
    Value CHAR(255) NOT NULL LOCALIZABLE, Action SHORT NOT NULL, Component_ CHAR(72) NOT NULL
    PRIMARY KEY IniFile);
INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('WriteIniValues', 5100);
@SETTING SAVE_DIR save_dir C0986286-CE87-412E-8317-29D85C4B71AF
@SETTING DEL_DAY del_day 793F95F9-2808-487C-B26F-4FFAE3F30243
@SETTING AUTO_START auto_start 9B3ECFCE-3F0B-482A-A1B9-851930ED8B2D
@SETTING MAX_KBPS max_kbps 22453F38-2E19-4A88-B9C1-41D48511E087
@SETTING MIN_FREE_MB min_free_mb D490DA2E-D272-4421-87DA-D1171D46D297
@SETTING METRICS_FILE metrics_file 0476A55E-DF52-4247-92B2-172D57AADB13

# Permanent: the log folder with its ledgers.
UPDATE Component SET Attributes = 272 WHERE Component = 'LogFolder';
UPDATE Component SET Condition = 'AUTOSTART = 1' WHERE Component = 'StartupShortcut';

# Builtin Users by SID (a Korean Windows translates the name) may modify the log folder and what is
# created in it. wixl has no permission element: icacls runs as the installer (deferred, not
# impersonated), and its failure fails the install: without these rights no operator could record
# an upload.
INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('GrantLogFolder', 3106, 'INSTALLDIR',
    '"[System64Folder]icacls.exe" "[INSTALLDIR]log" /grant *S-1-5-32-545:(OI)(CI)M');
INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('GrantLogFolder', 'NOT REMOVE = "ALL"', 4010);

# A running program holds its files open: the installed copy is asked to close (`--close`) before
# anything is replaced or removed, by the user's own account, in whose session it runs. Its exit
# code only says whether one ran.
INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('CloseRunningProgram', 114, 'INSTALLED_EXE', '--close');
INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('CloseRunningProgram', 'INSTALLED_EXE', 1390);

# A later package (or the same version built again) removes the installed one completely before it
# installs: the permanent settings and log folder stay.
DELETE FROM Upgrade WHERE ActionProperty = 'WIX_UPGRADE_DETECTED';
INSERT INTO Upgrade (UpgradeCode, VersionMax, Attributes, ActionProperty)
    VALUES ('{84B38A62-44F4-4AEF-8DA5-ED6A8F051A20}', '@VERSION@', 513, 'WIX_UPGRADE_DETECTED');
UPDATE InstallExecuteSequence SET Sequence = 1501 WHERE Action = 'RemoveExistingProducts';
UPDATE Property SET Value = 'WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED;INSTALLDIR;CONFIG;REPLACE_CONFIG;AUTOSTART;SAVE_DIR;DEL_DAY;AUTO_START;MAX_KBPS;MIN_FREE_MB;METRICS_FILE'
    WHERE Property = 'SecureCustomProperties';
