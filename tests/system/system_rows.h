/*
 * Gives the system module's paths and rights as constant data, a yardstick independent of the
 * module's own table. RowsKeepTheTableOrderAndTheirRights in system_unit_test.cpp walks both side
 * by side: the module may lack rows of this list, but may not add, reorder or change any.
 */
#pragma once
// The system module's full table in its order, with the right each row needs. Rows join
// the module's table as their handlers are built; their place and right are fixed here.

#include "webcgi/frontend/webres.h"

struct system_row {
    const char *path;
    web_right right;
};

// Short names only to keep the table readable; they are undefined after it so that they do not
// reach the including files.
#define R_ADMIN web_right::administrator
#define R_ANY web_right::any_session
#define R_OPEN web_right::open
// The order is that of the table, not of the numbers: "/1014" follows "/6081". Sorting the rows
// would break the order test.
inline constexpr system_row kSystemRows[] = {
    {"/1000", R_OPEN},  {"/1001", R_ADMIN}, {"/1002", web_right::status}, {"/1003", web_right::status},
    {"/1004", web_right::shutdown}, {"/1005", R_OPEN}, {"/1006", R_ADMIN}, {"/1007", R_ADMIN},
    {"/1008", R_ADMIN}, {"/1009", R_ANY},   {"/1010", R_ADMIN}, {"/1011", R_ADMIN},
    {"/1012", web_right::settings}, {"/1013", R_ADMIN}, {"/6070", R_ADMIN}, {"/6071", R_ADMIN},
    {"/6072", R_ADMIN}, {"/6073", R_ADMIN}, {"/6080", web_right::settings}, {"/6081", web_right::settings},
    {"/1014", R_ANY},   {"/1015", web_right::status}, {"/1016", web_right::settings}, {"/1017", web_right::settings},
    {"/1018", R_OPEN},  {"/json", R_OPEN},  {"/1019", R_ADMIN}, {"/vb.htm", R_ADMIN},
    {"/oem", R_ADMIN},  {"/dw.cgi", R_ANY}, {"/ipc", R_ADMIN},  {"/6074", R_ADMIN},
    {"/1030", web_right::settings}, {"/1031", web_right::settings}, {"/1021", web_right::status},
    {"/1023", web_right::settings}, {"/1020", R_ANY}, {"/1022", web_right::status}, {"/6075", R_ADMIN},
    {"/6076", R_ADMIN}, {"/6077", R_ADMIN}, {"/1032", web_right::settings}, {"/1033", web_right::shutdown},
    {"/6082", R_ADMIN}, {"/6084", R_ADMIN}, {"/6083", R_ADMIN}, {"/6085", R_ADMIN},
    {"/6086", R_ADMIN}, {"/6087", R_ADMIN}, {"/6088", R_ADMIN}, {"/6089", R_ADMIN},
    {"/1034", R_ADMIN}, {"/6300", R_ADMIN}, {"/6301", R_ADMIN}, {"/6310", R_ADMIN},
    {"/6311", R_ADMIN}, {"/6320", web_right::event}, {"/6321", web_right::event}, {"/6322", web_right::event},
    {"/6323", web_right::event}, {"/6324", web_right::event}, {"/6325", web_right::event},
    {"/1024", web_right::settings},
};
#undef R_ADMIN
#undef R_ANY
#undef R_OPEN
// Adding or removing a row means changing this count too.
static_assert(sizeof kSystemRows / sizeof kSystemRows[0] == 63, "the system module's table");
