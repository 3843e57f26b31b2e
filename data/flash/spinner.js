// @movie file=Flash/Output/Spinner.swf width=1280 height=720 fps=30
// The loading spinner: four blocks lit in turn.
var spin = root.addChild(new Sprite());
spin.visible = false;
spin.x = 1100; spin.y = 600;
var blocks = [];
for (var i = 0; i < 4; ++i) {
  var b = spin.addChild(new Shape(24, 24, 0x404040));
  b.x = i * 30;
  blocks.push(b);
}
var t = 0;
root.showSpinner = function () { spin.visible = true; };
root.hideSpinner = function () { spin.visible = false; };
root.addEventListener('enterFrame', function (dt) {
  t += dt;
  var lit = Math.floor(t * 8) % 4;
  for (var i = 0; i < 4; ++i) blocks[i].color = i === lit ? 0xFFFFFF : 0x404040;
});
