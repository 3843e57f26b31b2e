// @movie file=Flash/Output/Spinner.swf width=1280 height=720 fps=30
// Loaded at boot and kept by id; the connecting spinner itself is a member
// of the persistent movie, which draws over every screen.
