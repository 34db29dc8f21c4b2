# The library's sources, by folder.
set(TESSAMERE_SOURCES
    src/echo/echo_stream.cpp
    src/echo/echo_texts.cpp
    src/format/key_match.cpp
    src/format/line_reader.cpp
    src/format/line_walk.cpp
    src/format/line_split.cpp
    src/format/section_name.cpp
    src/format/trim.cpp
    src/format/value_format.cpp
    src/format/value_parse.cpp
    src/frame/read_ini_data.cpp
    src/frame/read_ini_item_data.cpp
    src/frame/record_check.cpp
    src/frame/write_ini_data.cpp
    src/frame/write_ini_item_data.cpp
    src/read/batch_read.cpp
    src/read/settings_scan.cpp
    src/read/single_read.cpp
    src/write/item_placement.cpp
    src/write/item_read_back.cpp
    src/write/single_item_write.cpp
    src/write/whole_file_write.cpp
    src/platform/file_replacement.cpp
    src/platform/temporary_name.cpp
)
# The platform's file access, SIGPIPE guard and profile-string writer (on
# Windows the system's own, on POSIX our placement alone).
if(WIN32)
    list(APPEND TESSAMERE_SOURCES
        src/platform/cancel_shield_win32.cpp
        src/platform/file_handle_win32.cpp
        src/platform/file_lock_win32.cpp
        src/platform/file_replacement_win32.cpp
        src/platform/file_source_win32.cpp
        src/platform/locked_content_win32.cpp
        src/platform/os_calls_win32.cpp
        src/platform/profile_string_writer_win32.cpp
        src/platform/echo_writer_win32.cpp)
else()
    list(APPEND TESSAMERE_SOURCES
        src/platform/cancel_shield_posix.cpp
        src/platform/file_attributes_posix.cpp
        src/platform/file_bytes_posix.cpp
        src/platform/file_lock_posix.cpp
        src/platform/file_replacement_posix.cpp
        src/platform/file_source_posix.cpp
        src/platform/held_signals_posix.cpp
        src/platform/os_calls_posix.cpp
        src/platform/path_resolution_posix.cpp
        src/platform/profile_string_writer_posix.cpp
        src/platform/sibling_file_posix.cpp
        src/platform/echo_writer_posix.cpp)
endif()
