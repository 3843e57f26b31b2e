// @movie file=Flash/Output/Persistent.swf width=1280 height=720 fps=30
// Shown over every menu: the save indicator and members added at run time.
var save = root.addChild(new Sprite());
save.visible = false;
var dot = save.addChild(new Shape(40, 40, 0xFFFFFF));
dot.x = 1180; dot.y = 640;
root.showSave = function () { save.visible = true; };
root.hideSave = function () { save.visible = false; };
root.AddMember = function (name) {
  var m = root.addChild(new Sprite());
  m.name = String(name);
  root[m.name] = m;
  return m;
};
root.RemoveMember = function (m) {
  if (!m) return;
  root.removeChild(m);
  if (root[m.name] === m) root[m.name] = null;
};
