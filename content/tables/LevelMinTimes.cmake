# The shortest time in which a person can plausibly pass each level becomes the generated header
# trayfall/LevelMinTimes.h, read by the server (it pays a level pass only that long after the level
# started) and open to the game: one source, the level table, read when the build is configured.
#
# A level's minimum is the bag's drop time (flying in, one shake per batch of drop points and one
# more that sends it out, flying out) plus a quarter of a second per item, and never below 8 s. The
# tutorial (level 1) has no bag and its guide hand shows every tap: its hand-placed items alone
# count, without the floor (a person following the hand is done in 6-8 s, the floor would refuse
# them; the tutorial pays coins, never cash).
set(_tf_levels_json ${CMAKE_CURRENT_LIST_DIR}/LevelInfo.json)
set(_tf_shake_anim ${CMAKE_CURRENT_LIST_DIR}/../scenes/anim/BagShake.anim)
set(_tf_game_scene ${CMAKE_CURRENT_LIST_DIR}/../scenes/Game.scene)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${_tf_levels_json} ${_tf_shake_anim} ${_tf_game_scene} ${CMAKE_CURRENT_LIST_DIR}/LevelMinTimes.h.in)

# Milliseconds per item, the floor, and the bag's flight in and out (Bag::MoveDuration, each way).
set(_tf_ms_per_item 250)
set(_tf_floor_ms 8000)
set(_tf_bag_flight_ms 1666)
set(_tf_tutorial_items 9)

file(READ ${_tf_shake_anim} _tf_shake)
string(JSON _tf_shake_s ERROR_VARIABLE _tf_error GET "${_tf_shake}" length)
if(_tf_error OR NOT _tf_shake_s MATCHES "^[0-9]+(\\.[0-9]+)?$")
    message(FATAL_ERROR "BagShake.anim: no \"length\" in seconds (${_tf_error})")
endif()
# CMake's math has no fractions: seconds to milliseconds by hand.
string(REGEX MATCH "^([0-9]+)(\\.([0-9]*))?$" _ "${_tf_shake_s}")
set(_tf_frac "${CMAKE_MATCH_3}000")
string(SUBSTRING "${_tf_frac}" 0 3 _tf_frac)
math(EXPR _tf_shake_ms "${CMAKE_MATCH_1} * 1000 + 1${_tf_frac} - 1000")

file(READ ${_tf_game_scene} _tf_scene)
string(REGEX MATCHALL "\"Bag/Content/Drop[0-9]+\"" _tf_drops "${_tf_scene}")
list(LENGTH _tf_drops _tf_drop_points)
if(_tf_drop_points EQUAL 0)
    message(FATAL_ERROR "Game.scene: the bag has no drop points")
endif()

file(READ ${_tf_levels_json} _tf_levels)
string(JSON _tf_count ERROR_VARIABLE _tf_error LENGTH "${_tf_levels}" data)
if(_tf_error)
    message(FATAL_ERROR "LevelInfo.json: no \"data\" array (${_tf_error})")
endif()
set(LEVEL_MIN_MS_ROWS "")
math(EXPR _tf_last "${_tf_count} - 1")
foreach(_tf_row RANGE 0 ${_tf_last})
    string(JSON _tf_level GET "${_tf_levels}" data ${_tf_row} id)
    math(EXPR _tf_expected "${_tf_row} + 1")
    if(NOT _tf_level EQUAL _tf_expected)
        message(FATAL_ERROR "LevelInfo.json: row ${_tf_row} is level ${_tf_level}; levels run 1, 2, 3, ... in order")
    endif()
    set(_tf_kinds 0)
    foreach(_tf_field smallItemGroup mediumItemGroup bigItemGroup giantItemGroup)
        string(JSON _tf_value ERROR_VARIABLE _tf_error GET "${_tf_levels}" data ${_tf_row} ${_tf_field})
        if(_tf_error OR NOT _tf_value MATCHES "^[0-9]+$")
            message(FATAL_ERROR "LevelInfo.json: level ${_tf_level} needs \"${_tf_field}\" as a whole number")
        endif()
        math(EXPR _tf_kinds "${_tf_kinds} + ${_tf_value}")
    endforeach()
    if(_tf_level EQUAL 1)
        math(EXPR _tf_ms "${_tf_tutorial_items} * ${_tf_ms_per_item}")
    else()
        math(EXPR _tf_items "${_tf_kinds} * 3")
        math(EXPR _tf_ms "${_tf_bag_flight_ms} + (${_tf_items} / ${_tf_drop_points} + 1) * ${_tf_shake_ms} + ${_tf_items} * ${_tf_ms_per_item}")
    endif()
    if(_tf_ms LESS _tf_floor_ms AND NOT _tf_level EQUAL 1)
        set(_tf_ms ${_tf_floor_ms})
    endif()
    string(APPEND LEVEL_MIN_MS_ROWS "    ${_tf_ms}, // level ${_tf_level}\n")
endforeach()
set(LEVEL_MIN_MS_COUNT ${_tf_count})
set(LEVEL_MIN_MS_FLOOR ${_tf_floor_ms})
configure_file(${CMAKE_CURRENT_LIST_DIR}/LevelMinTimes.h.in ${CMAKE_BINARY_DIR}/generated/trayfall/LevelMinTimes.h @ONLY)
