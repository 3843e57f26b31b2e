// @movie file=Flash/Output/FrontEnd.swf width=1280 height=720 fps=30
// The front end's screen until its menus land: a backdrop, the title and
// three menu bars, the first one lit.
var screen = root.addChild(new Sprite());
var backdrop = screen.addChild(new Shape(1280, 720, 0x183C70));
var title = screen.addChild(new TextField());
title.x = 640; title.y = 120; title.size = 5; title.align = 'center';
title.text = 'STR_FRONTEND_TITLE';
var bars = [];
for (var i = 0; i < 3; ++i) {
  var bar = screen.addChild(new Shape(480, 80, i == 0 ? 0xF0C020 : 0x3070C0));
  bar.x = 400; bar.y = 300 + i * 120;
  bars.push(bar);
}
