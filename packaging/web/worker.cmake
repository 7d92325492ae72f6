# Writes the page's service worker from its template: the list of the page's files, and the
# name of the cache that keeps them, made of the version and a digest of the files, so that
# a page whose files changed is a new set to the browsers that kept the old one.
#   cmake -DTEMPLATE=sw.js -DOUTPUT=page/sw.js -DPAGE_DIR=page -DVERSION=1.0.0
#         "-DFILES=index.html;start.js;..." -P worker.cmake
set(listing "")
set(quoted "")
foreach(file IN LISTS FILES)
  file(SHA256 ${PAGE_DIR}/${file} hash)
  string(APPEND listing "${file} ${hash}\n")
  list(APPEND quoted "'${file}'")
endforeach()
string(SHA256 digest "${listing}")
string(SUBSTRING ${digest} 0 12 digest)
set(PAGE_CACHE corvane-${VERSION}-${digest})
list(JOIN quoted ", " PAGE_FILES)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
