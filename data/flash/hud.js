// @movie file=Flash/Output/HUD.swf width=1280 height=720 fps=30
// The in-game HUD: the guitar score clips (single player, two players, no
// score), each player's score, streak, multiplier and note-streak ring, and
// the touch menu.
defineClass('tdg.common.callbacks.CommonCallbacks', function CommonCallbacks() {});

function makePlayer(x, y, colour) {
  var p = new Sprite();
  p.x = x; p.y = y; p.visible = false;
  p.m_scoreValue = p.addChild(new Sprite());
  p.m_scoreValue.myTextTF = p.m_scoreValue.addChild(new TextField());
  p.m_scoreValue.myTextTF.size = 4;
  p.m_scoreValue.myTextTF.text = '0';
  p.m_currentScore = 0;
  p.segments = [];
  for (var i = 0; i < 4; ++i) {
    var s = p.addChild(new Shape(60, 60, 0x303030));
    s.x = i * 80; s.y = 200;
    p.segments.push(s);
  }
  p.streakText = p.addChild(new TextField());
  p.streakText.y = 300; p.streakText.size = 2;
  p.m_Ring = p.addChild(new Sprite());
  p.m_Ring.fill = p.m_Ring.addChild(new Shape(0, 10, colour));
  p.m_Ring.fill.y = 280;
  p.m_Ring.update = function (fill, multiplier, hot) {
    this.fill.width = 300 * Math.max(0, Math.min(1, +fill));
    this.fill.color = hot ? 0xFF8000 : colour;
    this.multiplier = +multiplier;
  };
  p.showMultiplier = function (m) {
    this.multiplier = +m;
    for (var i = 0; i < 4; ++i) this.segments[i].color = i < this.multiplier ? 0x00FF00 : 0x303030;
  };
  p.updateStreak = function (streak, section) {
    this.streak = +streak; this.section = !!(+section);
    this.streakText.text = String(+streak);
  };
  p.update = function (score, stars, streak, section, multiplier, segment, fill, colour) {
    this.m_currentScore = +score; this.stars = +stars; this.segment = +segment; this.colour = +colour;
    this.updateStreak(streak, section);
    this.showMultiplier(multiplier);
    this.m_Ring.update(fill, multiplier, +multiplier > 3);
  };
  p.updateNoScore = function (streak, section, multiplier, segment) {
    this.updateStreak(streak, section);
    this.showMultiplier(multiplier);
    this.segment = +segment;
  };
  p.updateNoteStreak = function (segment) { this.segment = +segment; };
  p.failMultiplier = function () { this.failed = (this.failed || 0) + 1; this.showMultiplier(1); };
  p.resetMultiplier = function () { this.showMultiplier(1); };
  p.updateMultiplier = function (m) { this.showMultiplier(m); };
  p.updateStars = function (stars) { this.stars = +stars; };
  p.onHUDReset = function () {
    this.m_scoreValue.myTextTF.text = '0';
    this.m_currentScore = 0;
    this.showMultiplier(1);
    this.updateStreak(0, false);
  };
  return p;
}

// A score clip: "showHUDDY" shows the clip, "showHUD"/"hideHUD" its parts
// by code (0 first player, 1 second, 2 the whole single display, 3 both).
function makeClip(parts) {
  var c = new Sprite();
  c.visible = false;
  c.showHUDDY = function () { this.visible = true; };
  function apply(code, on) {
    code = +code;
    if (code === 2 && parts.whole) parts.whole.visible = on;
    if ((code === 0 || code === 3) && parts.first) parts.first.visible = on;
    if ((code === 1 || code === 3) && parts.second) parts.second.visible = on;
  }
  c.showHUD = function (code) { apply(code, true); };
  c.hideHUD = function (code) { apply(code, false); };
  return c;
}

var single = makePlayer(400, 60, 0x44FFFD);
root.myGuitarSinglePlayer = root.addChild(makeClip({ whole: single }));
root.myGuitarSinglePlayer.m_SinglePlayer = root.myGuitarSinglePlayer.addChild(single);

var p1 = makePlayer(300, 60, 0x44FFFD), p2 = makePlayer(300, 400, 0x01F586);
root.myGuitarTwoPlayers = root.addChild(makeClip({ first: p1, second: p2 }));
root.myGuitarTwoPlayers.m_P1Player = root.myGuitarTwoPlayers.addChild(p1);
root.myGuitarTwoPlayers.m_P2Player = root.myGuitarTwoPlayers.addChild(p2);

var noScore = makePlayer(400, 60, 0x44FFFD);
noScore.m_scoreValue.visible = false;
root.myGuitarNoScorePlayer = root.addChild(makeClip({ whole: noScore }));
root.myGuitarNoScorePlayer.m_SinglePlayer = root.myGuitarNoScorePlayer.addChild(noScore);

// Touch menu: the pause button in the corner.
root.touchMenu = root.addChild(new Sprite());
root.touchMenu.visible = false;
var pause = root.touchMenu.addChild(new Shape(80, 80, 0xFFFFFF));
pause.x = 900; pause.y = 20;
root.showTouchMenu = function () { root.touchMenu.visible = true; };
root.hideTouchMenu = function () { root.touchMenu.visible = false; };
root.addEventListener('mouseDown', function (code, x, y) {
  if (root.touchMenu.visible && x >= pause.x && x < pause.x + 80 && y >= pause.y && y < pause.y + 80)
    ExternalInterface.call('HUD_PauseTouched');
});

// What the pause controller calls: the handed layout check after a pause,
// and the answer of the tutorial's retry prompt.
root.myContent = root.addChild(new Sprite());
root.myContent.leftyChecks = 0;
root.myContent.checkForLeftyFlip = function () { this.leftyChecks = this.leftyChecks + 1; };
root.myContent.retryPromptCallback = function (retry) { this.retryChosen = !!retry; };
