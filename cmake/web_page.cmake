# The site's index.html: the page with the program's script named in it
# (web/index.html names it "program.js").
cmake_minimum_required(VERSION 3.25)
file(READ "${IN}" page)
string(REPLACE "src=\"program.js\"" "src=\"${PROGRAM}.js\"" page "${page}")
file(WRITE "${OUT}.tmp" "${page}")
file(RENAME "${OUT}.tmp" "${OUT}")
