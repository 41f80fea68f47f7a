cd /d "C:\Wiz\bin\"
"C:\Wiz\bin\makesis.exe" "C:\Wiz\bin\temp.pkg" > "C:\Wiz\bin\res.txt" 2>&1
