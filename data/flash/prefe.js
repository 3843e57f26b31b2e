// @movie file=Flash/Output/PreFE.swf width=1280 height=720 fps=30
// Before the front end: the "Splash" member shows a title card and ends its
// screen through "ExtSplashScreenEnded" (installed on it by the program)
// after a few seconds or at a press.
var splash = root.addChild(new Sprite());
root.Splash = splash;
splash.visible = false;
var card = splash.addChild(new Shape(1280, 720, 0x101830));
var title = splash.addChild(new TextField());
title.x = 640; title.y = 300; title.size = 6; title.align = 'center';
title.text = 'STR_SPLASH_TITLE';
splash.seconds = 3;
splash.started = 0;
splash.running = false;

function endScreen() {
  if (!splash.running) return;
  splash.running = false;
  splash.visible = false;
  if (typeof splash.ExtSplashScreenEnded === 'function') splash.ExtSplashScreenEnded();
}
// The screen's "Invoke" function: the title card.
splash.showTitleCard = function () {
  splash.visible = true;
  splash.running = true;
  splash.started = getTimer();
};
root.addEventListener('enterFrame', function () {
  if (splash.running && getTimer() - splash.started >= splash.seconds * 1000) endScreen();
});
root.addEventListener('keyDown', endScreen);
root.addEventListener('mouseDown', endScreen);
