// @movie file=Flash/Output/HUD.swf width=1280 height=720 fps=30
// The in-game HUD: the guitar score clips (single player, two players, no
// score), each player's score, streak, multiplier, stars, note-streak meter
// and ring; the banners of play; the vanta power slot icons; and the touch
// menu.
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
  // The note-streak meter: one cell per note of the level, the current one
  // brightest.
  p.noteCells = [];
  for (var j = 0; j < 10; ++j) {
    var cell = p.addChild(new Shape(24, 20, 0x202020));
    cell.x = j * 30; cell.y = 130;
    p.noteCells.push(cell);
  }
  p.starsText = p.addChild(new TextField());
  p.starsText.x = 340; p.starsText.y = 300; p.starsText.size = 2;
  p.streakCounterVisible = true;
  p.paintNoteStreak = function () {
    for (var i = 0; i < 10; ++i)
      this.noteCells[i].color = i < this.segment ? 0x808080 : (i === this.segment ? 0xFFFFFF : 0x202020);
  };
  p.resetStreak = function () { this.streakResets = (this.streakResets || 0) + 1; this.streakCounterVisible = true;
    this.streakText.visible = true; };
  p.hideStreakCounter = function () { this.streakCounterVisible = false; this.streakText.visible = false; };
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
    this.m_currentScore = +score; this.colour = +colour;
    this.updateStars(stars); this.updateNoteStreak(segment);
    this.updateStreak(streak, section);
    this.showMultiplier(multiplier);
    this.m_Ring.update(fill, multiplier, +multiplier > 3);
  };
  p.updateNoScore = function (streak, section, multiplier, segment) {
    this.updateStreak(streak, section);
    this.showMultiplier(multiplier);
    this.updateNoteStreak(segment);
  };
  p.updateNoteStreak = function (segment) { this.segment = +segment; this.paintNoteStreak(); };
  p.failMultiplier = function () { this.failed = (this.failed || 0) + 1; this.showMultiplier(1); };
  p.resetMultiplier = function () { this.showMultiplier(1); };
  p.updateMultiplier = function (m) { this.showMultiplier(m); };
  p.updateStars = function (stars) { this.stars = +stars; this.starsText.text = this.stars > 0 ? String(this.stars) : ''; };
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
  // Onboarding: hide the clip, highlight it and fade it.
  c.onboardingHide = function () { this.onboardingHidden = true; };
  c.onboardingHighlight = function (on, value) { this.highlight = +value; };
  c.onboardingFade = function (target, duration) { this.alpha = 100 * (+target); this.fadeDuration = +duration; };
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

// Banners: the common clip for one guitar player, one per player for two.
// A banner shows for two seconds, then the movie reports it complete with
// the clip's player index.
function makeMessage(x, y) {
  var m = new Sprite();
  m.x = x; m.y = y; m.visible = false;
  m.m_iPlayerIndex = 0;
  m.banner = m.addChild(new Sprite());
  m.banner.visible = false;
  m.banner.addChild(new Shape(400, 70, 0x2040C0));
  m.title = m.banner.addChild(new TextField());
  m.title.size = 2; m.title.x = 10; m.title.y = 5;
  m.detail = m.banner.addChild(new TextField());
  m.detail.size = 1; m.detail.x = 10; m.detail.y = 45;
  m.remaining = 0;
  m.triggered = 0;
  m.showMessage = function () { this.visible = true; };
  m.hideMessage = function () { this.visible = false; };
  m.Reset = function () { this.banner.visible = false; this.remaining = 0; };
  m.TriggerBanner = function (kind, first, second, channel) {
    this.kind = +kind; this.channel = !!channel; this.triggered = this.triggered + 1;
    this.title.text = String(first); this.detail.text = String(second);
    this.banner.visible = true; this.remaining = 2;
  };
  m.advance = function (dt) {
    if (this.remaining <= 0) return;
    this.remaining -= dt;
    if (this.remaining > 0) return;
    this.banner.visible = false;
    ExternalInterface.call('PopupComplete', Int(+this.m_iPlayerIndex));
  };
  return m;
}
root.myHudMessage = root.addChild(makeMessage(440, 440));
root.myHudMessagePlayer1 = root.addChild(makeMessage(440, 200));
root.myHudMessagePlayer2 = root.addChild(makeMessage(440, 520));
root.addEventListener('enterFrame', function (dt) {
  root.myHudMessage.advance(dt);
  root.myHudMessagePlayer1.advance(dt);
  root.myHudMessagePlayer2.advance(dt);
});

// Vanta power slot icons, one per guitar render position.
function makeVantaSlot(x, y) {
  var v = new Sprite();
  v.x = x; v.y = y; v.visible = false;
  v.face = v.addChild(new Shape(64, 64, 0x404040));
  v.usesText = v.addChild(new TextField());
  v.usesText.x = 70; v.usesText.size = 2;
  v.kind = 0; v.uses = 0; v.ready = false; v.triggers = [];
  v.Reset = function () { this.visible = false; this.kind = 0; this.ready = false; this.triggers = [];
    this.face.color = 0x404040; };
  v.ShowIcon = function () { this.visible = true; };
  v.HideIcon = function () { this.visible = false; };
  v.DeactivateIcon = function () { this.visible = false; };
  v.SetupIcon = function (kind, unused, first, second, position, uses, indexValue) {
    this.kind = +kind; this.position = +position; this.uses = +uses; this.indexValue = +indexValue;
    this.usesText.text = String(this.uses);
  };
  v.UpdateVantaPowerUses = function (uses, indexValue) {
    this.uses = +uses; this.indexValue = +indexValue; this.usesText.text = String(this.uses);
  };
  v.ReadyVantaPower = function (on) { this.ready = !!on; this.face.color = this.ready ? 0xFFD000 : 0x404040; };
  v.TriggerVantaPower = function (on, countdown) { this.triggers.push((on ? 1 : 0) + (countdown ? 2 : 0)); };
  v.onboardingHighlight = function (on, value) { this.highlight = +value; };
  v.onboardingHide = function () { this.onboardingHidden = true; };
  v.onboardingFade = function (target, duration) { this.alpha = 100 * (+target); };
  v.GetBounds = function () {
    if (!this.visible) return { topLeft: { x: -1, y: -1 }, bottomRight: { x: -1, y: -1 } };
    return { topLeft: { x: this.x, y: this.y }, bottomRight: { x: this.x + 64, y: this.y + 64 } };
  };
  return v;
}
root.myGuitarVantaPowerSlot1 = root.addChild(makeVantaSlot(1100, 300));
root.myGuitarVantaPowerSlot2 = root.addChild(makeVantaSlot(1100, 400));

// The challenge totem: two bars, each side's share of the combined score,
// and the two player cards of a rivals match.
defineClass('tdg.hud.totem.TotemPlayerCardInfo', function TotemPlayerCardInfo() {
  this.superstarStatus = 0; this.gamerImg = ''; this.gamerTag = ''; this.cardType = 0; this.isZeruzevura = false;
});
function makeChallengeTotem(x, y) {
  var t = new Sprite();
  t.x = x; t.y = y; t.visible = false;
  t.m_nP1Percent = 0; t.m_nP2Percent = 0;
  t.bar1 = t.addChild(new Shape(0, 20, 0x2080FF));
  t.bar2 = t.addChild(new Shape(0, 20, 0xFF4020));
  t.bar2.y = 30;
  t.cards = []; t.cardsAnimPlayed = false;
  t.reset = function () { this.visible = false; this.m_nP1Percent = 0; this.m_nP2Percent = 0; this.cards = []; };
  t.showTotem = function (on) { this.visible = !!on; };
  t.hideTotem = function () { this.visible = false; };
  t.setCardsAnimPlayed = function (played) { this.cardsAnimPlayed = !!played; };
  t.setupPlayerCards = function (first, second) { this.cards = [first, second]; };
  root.addEventListener('enterFrame', function () {
    t.bar1.width = 300 * Math.max(0, Math.min(1, +t.m_nP1Percent));
    t.bar2.width = 300 * Math.max(0, Math.min(1, +t.m_nP2Percent));
  });
  return t;
}
root.myHudChallengeTotem = root.addChild(makeChallengeTotem(490, 20));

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
