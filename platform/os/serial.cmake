add_library(orndal_os_serial STATIC ${ORNDAL_OS}/serial_port.cpp)
target_link_libraries(orndal_os_serial PUBLIC orndal_headers)
