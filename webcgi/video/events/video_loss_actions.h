#pragma once
// A channel's video loss with all its actions, read and written in one piece.

void on_get_videoloss_info(char *data);
void on_set_videoloss_info(char *data);
