# The values a deployment supplies. They reach the code only through the
# generated header BuildSettings.h; CMakePresets.json holds the local ones.
set(ZEL_SERVICE_BASE_URL "https://service.invalid" CACHE STRING "Product web service base URL (origin, no path)")
set(ZEL_SERVER_CONSOLE_URL "https://console.invalid" CACHE STRING "Server console base URL")
set(ZEL_ASSISTANT_TITLE "Assistant.invalid" CACHE STRING "Assistant console's segment title")
set(ZEL_ASSISTANT_URL "https://assistant.invalid" CACHE STRING "Assistant console base URL")
set(ZEL_EXTERNAL_HOSTS "s.msg.invalid;msg.invalid;www.msg.invalid;link.chat.invalid;apps.invalid"
    CACHE STRING "The five hosts handed to the system (lower case, ;-separated)")
set(ZEL_ROBOT_MARKER "zel-nivra-robot" CACHE STRING "Robot identity marker in /ping replies (15 characters)")
set(ZEL_ROBOT_CERT_SHA256 "0000000000000000000000000000000000000000000000000000000000000000"
    CACHE STRING "SHA-256 of the robots' leaf certificate (64 lower-case hex)")
set(ZEL_WIFI_INTERFACE "" CACHE STRING "Interface read for the robots' subnet; empty: chosen when the app runs")
set(ZEL_EXTRA_CA_FILE "" CACHE STRING "Test only: one extra CA file trusted by HTTP sessions")

list(LENGTH ZEL_EXTERNAL_HOSTS zel_host_count)
if(NOT zel_host_count EQUAL 5)
  message(FATAL_ERROR "ZEL_EXTERNAL_HOSTS must list five hosts")
endif()
# Link hosts are lowered before they are compared, so a capital here would never match.
string(TOLOWER "${ZEL_EXTERNAL_HOSTS}" zel_hosts_lower)
if(NOT ZEL_EXTERNAL_HOSTS STREQUAL zel_hosts_lower)
  message(FATAL_ERROR "ZEL_EXTERNAL_HOSTS must be in lower case")
endif()
string(LENGTH "${ZEL_ROBOT_MARKER}" zel_marker_length)
if(NOT zel_marker_length EQUAL 15)
  message(FATAL_ERROR "ZEL_ROBOT_MARKER must be 15 characters")
endif()
if(NOT ZEL_ROBOT_CERT_SHA256 MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR "ZEL_ROBOT_CERT_SHA256 must be lower-case hex")
endif()
string(LENGTH "${ZEL_ROBOT_CERT_SHA256}" zel_pin_length)
if(NOT zel_pin_length EQUAL 64)
  message(FATAL_ERROR "ZEL_ROBOT_CERT_SHA256 must be 64 characters")
endif()

string(REPLACE ";" "\", \"" ZEL_EXTERNAL_HOSTS_LIST "${ZEL_EXTERNAL_HOSTS}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in ${CMAKE_BINARY_DIR}/generated/BuildSettings.h @ONLY)

add_library(build_settings INTERFACE)
target_include_directories(build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
