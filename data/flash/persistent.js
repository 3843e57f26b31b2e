// @movie file=Flash/Output/Persistent.swf width=1280 height=720 fps=30
// Shown over every menu: the save indicator and members added at run time.
var save = root.addChild(new Sprite());
save.visible = false;
var dot = save.addChild(new Shape(40, 40, 0xFFFFFF));
dot.x = 1180; dot.y = 640;
root.showSave = function () { save.visible = true; };
root.hideSave = function () { save.visible = false; };
// The connecting spinner: four blocks lit in turn beside its text, in the
// lower right corner.
function makeSpinner(m) {
  var blocks = [];
  for (var i = 0; i < 4; ++i) {
    var b = m.addChild(new Shape(24, 24, 0x404040));
    b.x = 1100 + i * 30; b.y = 600;
    blocks.push(b);
  }
  var label = m.addChild(new TextField());
  // Right-aligned under the blocks, so that a long text stays on screen.
  label.x = 1214; label.y = 640; label.size = 2; label.align = 'right';
  var t = 0;
  function spin(dt) {
    t += dt;
    var lit = Math.floor(t * 8) % 4;
    for (var i = 0; i < 4; ++i) blocks[i].color = i === lit ? 0xFFFFFF : 0x404040;
  }
  m.buildConnecting = function (text) {
    label.text = String(text);
    root.addEventListener('enterFrame', spin);
  };
  m.connected = function () { root.removeEventListener('enterFrame', spin); };
}
// Members that draw something of their own, by the name they are added under.
var memberBuilders = { '_root.mySpinner': makeSpinner };
root.AddMember = function (name) {
  var m = root.addChild(new Sprite());
  m.name = String(name);
  root[m.name] = m;
  if (memberBuilders[m.name]) memberBuilders[m.name](m);
  return m;
};
root.RemoveMember = function (m) {
  if (!m) return;
  root.removeChild(m);
  if (root[m.name] === m) root[m.name] = null;
};
