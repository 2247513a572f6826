# Turns the page's built files and the application icon into one C++ source, at build time:
#
#   cmake -DPAGE_DIR=<web/dist> -DFALLBACK_PAGE=<html> -DICON=<png> -DOUTPUT=<cpp> -P embed_files.cmake
#
# Every file under PAGE_DIR becomes an entry of embedded_page_files(), keyed by its path from
# the page's root with a leading "/", with the content type the web view is told. When the page
# has not been built (no PAGE_DIR/index.html) the program carries FALLBACK_PAGE as its
# index.html, which says how to build it. OUTPUT is rewritten only when its text changes, so an
# unchanged page costs no recompilation.

function(content_type path out)
    string(TOLOWER "${path}" lower)
    get_filename_component(extension "${lower}" LAST_EXT)
    set(types
        ".html" "text/html"
        ".js" "text/javascript"
        ".mjs" "text/javascript"
        ".css" "text/css"
        ".json" "application/json"
        ".png" "image/png"
        ".svg" "image/svg+xml"
        ".ico" "image/x-icon"
        ".webp" "image/webp"
        ".woff2" "font/woff2"
        ".woff" "font/woff"
        ".txt" "text/plain")
    set(type "application/octet-stream")
    list(LENGTH types count)
    math(EXPR last "${count} - 1")
    foreach(index RANGE 0 ${last} 2)
        list(GET types ${index} known)
        if(extension STREQUAL known)
            math(EXPR next "${index} + 1")
            list(GET types ${next} type)
            break()
        endif()
    endforeach()
    set(${out} "${type}" PARENT_SCOPE)
endfunction()

# The bytes of `file` as the items of a C array, with one 0 byte added so that an empty file
# still makes a valid array; the file's own size is given separately.
function(byte_items file out)
    file(READ "${file}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," items "${hex}")
    string(REGEX REPLACE "((0x..,){32})" "\\1\n    " items "${items}")
    set(${out} "${items}0x00" PARENT_SCOPE)
endfunction()

foreach(required PAGE_DIR FALLBACK_PAGE ICON OUTPUT)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "embed_files.cmake needs -D${required}=...")
    endif()
endforeach()

set(paths)
set(sources)
if(EXISTS "${PAGE_DIR}/index.html")
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${PAGE_DIR}" "${PAGE_DIR}/*")
    list(SORT files)
    foreach(relative IN LISTS files)
        list(APPEND paths "/${relative}")
        list(APPEND sources "${PAGE_DIR}/${relative}")
    endforeach()
else()
    message(WARNING "The page is not built (no ${PAGE_DIR}/index.html): the program will show "
                    "a page that says so. Build it with: (cd web && npm ci && npm run build)")
    list(APPEND paths "/index.html")
    list(APPEND sources "${FALLBACK_PAGE}")
endif()

set(arrays "")
set(entries "")
list(LENGTH paths count)
math(EXPR last "${count} - 1")
foreach(index RANGE 0 ${last})
    list(GET paths ${index} path)
    list(GET sources ${index} source)
    file(SIZE "${source}" size)
    byte_items("${source}" items)
    content_type("${path}" type)
    string(APPEND arrays "// ${path}\nconst unsigned char file_${index}[] = {\n    ${items}};\n")
    string(APPEND entries
        "    files.emplace(\"${path}\", PageFile{\"${type}\", "
        "std::string(reinterpret_cast<const char*>(file_${index}), ${size})});\n")
endforeach()

file(SIZE "${ICON}" icon_size)
byte_items("${ICON}" icon_items)

set(text "// Made at build time by src/app/embed_files.cmake from the page's build and the icon.
#include \"app/embedded_files.hpp\"

namespace vantorel {

namespace {

${arrays}
const unsigned char icon_png[] = {
    ${icon_items}};

}  // namespace

PageFiles embedded_page_files() {
    PageFiles files;
${entries}    return files;
}

std::string_view embedded_icon_png() {
    return std::string_view(reinterpret_cast<const char*>(icon_png), ${icon_size});
}

}  // namespace vantorel
")

set(previous "")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL text)
    file(WRITE "${OUTPUT}" "${text}")
endif()
