# Writes a manual page as it is installed: OUTPUT gets INPUT with the
# release's version in its .TH line ("LARK" becomes "LARK 1.1"), so that
# the page names the version the programs' --version gives.
# Run as: cmake -DINPUT=<page> -DOUTPUT=<page> -DVERSION=<version> -P man-page.cmake
file(READ ${INPUT} page)
set(header "(^|\n)(\\.TH [^ \n]+ [^ \n]+ [^ \n]+ )\"LARK[^\"\n]*\"")
if(NOT page MATCHES "${header}")
  message(FATAL_ERROR "${INPUT}: no .TH line with \"LARK\" as its fourth field")
endif()
string(REGEX REPLACE "${header}" "\\1\\2\"LARK ${VERSION}\"" page "${page}")
file(WRITE ${OUTPUT} "${page}")
