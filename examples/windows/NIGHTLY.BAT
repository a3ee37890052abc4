@echo off
rem NIGHTLY.BAT - writes a board's donator bulletins and keeps a log.
rem
rem   NIGHTLY.BAT [BOARD_DIRECTORY]       default: C:\BBS
rem
rem The board's directory holds KELDARAN.CFG. Each run adds to its
rem KELDARAN.LOG a line with the date, then what keldaran.exe -q says: its
rem warnings, the reason of a failure, and the summary. keldaran.exe is
rem the one beside this file. The batch ends with keldaran's status, so
rem that the Task Scheduler shows a failed night (ERRORLEVEL 1).
setlocal
set BOARD=%~1
if "%BOARD%"=="" set BOARD=C:\BBS
echo == %DATE% %TIME%>> "%BOARD%\KELDARAN.LOG"
"%~dp0keldaran.exe" -q -C "%BOARD%" >> "%BOARD%\KELDARAN.LOG" 2>&1
if errorlevel 1 goto failed
exit /b 0
:failed
set STATUS=%ERRORLEVEL%
echo keldaran ended with status %STATUS%; the old bulletins stay>> "%BOARD%\KELDARAN.LOG"
exit /b %STATUS%
