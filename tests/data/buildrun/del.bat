cd /d "C:\Wiz\bin\"
copy /y "C:\Wiz\bin\temp.sis" "D:\Out\.Game.sis.0123456789abcdef.part" > "C:\Wiz\bin\copy.txt" 2>&1
if not errorlevel 1 if not exist "D:\Out\Game.sis\*" move /y "D:\Out\.Game.sis.0123456789abcdef.part" "D:\Out\Game.sis" >> "C:\Wiz\bin\copy.txt" 2>&1
del "C:\Wiz\bin\RES.TXT"
del "C:\Wiz\bin\AboutInstaller.txt"
del "C:\Wiz\bin\temp.pkg"
del "C:\Wiz\bin\temp.sis"
del "C:\Wiz\bin\go.bat"
del "C:\Wiz\bin\del.bat"
