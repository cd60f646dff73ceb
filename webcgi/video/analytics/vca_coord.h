#pragma once
// The pages draw analytics geometry in a fixed 460 x 260 frame whatever the stream size;
// the cameras take stream coordinates. These two conversions are the only place where one
// becomes the other (both analytics forms use them).

#define WEB_FRAME_WIDTH 460
#define WEB_FRAME_HEIGHT 260

// Stream point (x, y) of a w x h stream to the web frame, rounded to the nearest value.
// Nothing when an output is null; (0, 0) when w or h is 0.
void vca_coord_to_web(int w, int h, int x, int y, int *out_x, int *out_y);

// Web-frame point (x, y) to a w x h stream, rounded to the nearest value. Nothing when an
// output is null.
void vca_coord_from_web(int w, int h, int x, int y, int *out_x, int *out_y);
