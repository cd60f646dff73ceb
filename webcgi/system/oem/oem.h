#pragma once
// Undoing an OEM customisation ("/vb.htm" option "oemclean"): 0, or -1 when the reset
// could not be stored (nothing else done) or the archived web pages could not be unpacked
// (the other steps still ran).
int oem_clean(void);
