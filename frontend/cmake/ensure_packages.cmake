# Installs the page's npm packages with `npm ci` when node_modules is missing
# or package-lock.json differs from the one last installed. The stamp holds
# the lock file's hash and is written only after a successful install.

file(SHA256 ${PAGE_DIR}/package-lock.json lock_hash)
set(installed_hash "")
if(EXISTS ${STAMP})
  file(READ ${STAMP} installed_hash)
endif()

if(NOT EXISTS ${PAGE_DIR}/node_modules/.package-lock.json OR NOT installed_hash STREQUAL lock_hash)
  message(STATUS "npm ci in ${PAGE_DIR}")
  set(ENV{PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD} 1)
  execute_process(
    COMMAND ${NPM} ci --no-audit --no-fund
    WORKING_DIRECTORY ${PAGE_DIR}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${PAGE_DIR} (exit ${result})")
  endif()
  file(WRITE ${STAMP} "${lock_hash}")
endif()
