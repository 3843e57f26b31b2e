// @movie file=fonts_en.swf width=16 height=16 fps=30
// @font Normal small
// @font Bold small
// The fonts of the English texts: names the movies use through the font
// map, each standing for one of the engine's bitmap fonts.
