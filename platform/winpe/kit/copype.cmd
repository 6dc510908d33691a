@echo off
rem Makes a WinPE work folder: copype <architecture> <work folder>
rem The work folder gets winpe.wim, etfsboot.com, the ISO tree (ISO, ISO\sources, ISO\boot) and an
rem empty mount folder. The folder must not exist yet. Exit code 0 only when all of it was made.
setlocal
set ARCH=%~1
set DEST=%~2
if "%ARCH%"=="" goto usage
if "%DEST%"=="" goto usage
if /i "%ARCH%"=="x86" goto known
if /i "%ARCH%"=="amd64" goto known
echo ERROR: The architecture "%ARCH%" is not known (x86 or amd64).
exit /b 1
:known
set SOURCE=%~dp0%ARCH%
if not exist "%SOURCE%\winpe.wim" goto nowim
if not exist "%SOURCE%\etfsboot.com" goto noboot
if exist "%DEST%" goto exists
mkdir "%DEST%"
if errorlevel 1 goto nomake
mkdir "%DEST%\mount"
if errorlevel 1 goto nomake
mkdir "%DEST%\ISO"
if errorlevel 1 goto nomake
mkdir "%DEST%\ISO\sources"
if errorlevel 1 goto nomake
mkdir "%DEST%\ISO\boot"
if errorlevel 1 goto nomake
copy /y "%SOURCE%\winpe.wim" "%DEST%\winpe.wim" >nul
if errorlevel 1 goto nocopy
copy /y "%SOURCE%\etfsboot.com" "%DEST%\etfsboot.com" >nul
if errorlevel 1 goto nocopy
if exist "%SOURCE%\ISO\boot\boot.sdi" copy /y "%SOURCE%\ISO\boot\boot.sdi" "%DEST%\ISO\boot\boot.sdi" >nul
if errorlevel 1 goto nocopy
echo Success: the WinPE work folder %DEST% was made.
exit /b 0
:usage
echo Usage: copype ^<x86 ^| amd64^> ^<work folder^>
exit /b 1
:nowim
echo ERROR: "%SOURCE%\winpe.wim" was not found.
exit /b 2
:noboot
echo ERROR: "%SOURCE%\etfsboot.com" was not found.
exit /b 2
:exists
echo ERROR: "%DEST%" exists already.
exit /b 183
:nomake
echo ERROR: "%DEST%" could not be made.
exit /b 3
:nocopy
echo ERROR: the WinPE files could not be copied to "%DEST%".
exit /b 5
