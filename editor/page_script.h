// The page script every page of the editor runs, compiled into the library
// from page_script.js at build time.
#pragma once

extern const char kPageScript[];
