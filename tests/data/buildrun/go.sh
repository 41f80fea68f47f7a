cd '/opt/it'\''s wiz/bin/'
'/opt/it'\''s wiz/bin/makesis' '/opt/it'\''s wiz/bin/temp.pkg' > '/opt/it'\''s wiz/bin/res.txt' 2>&1
