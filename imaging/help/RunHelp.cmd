@echo off
rem Opens the imaging tool's help file: RunHelp.cmd <32|64> <language code> "<help file>"
rem The tool starts it hidden from its own folder and does not wait.
if "%~3"=="" exit /b 1
if not exist "%~3" exit /b 2
start "" "%~3"
