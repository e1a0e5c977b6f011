import flash.Lib;
import flash.display.Sprite;
import flash.events.Event;
import flash.events.KeyboardEvent;
import flash.events.MouseEvent;
import flash.external.ExternalInterface;
import flash.text.TextField;
import flash.text.TextFormat;

// 节奏小鼓手: a marker sweeps over the bar; hit the drum (space bar or a click) while it is
// inside the gold zone for 10 points, anywhere else for 1.
class Main extends Sprite {
    static inline var BarX = 40;
    static inline var BarWidth = 320;
    static inline var ZoneX = 170;
    static inline var ZoneWidth = 60;

    var marker:Sprite;
    var drum:Sprite;
    var scoreText:TextField;
    var hintText:TextField;
    var pos = 0.0;
    var speed = 4.0;
    var score = 0;
    var flashFrames = 0;

    public static function main() {
        Lib.current.addChild(new Main());
    }

    public function new() {
        super();
        var bar = new Sprite();
        bar.graphics.beginFill(0x555555);
        bar.graphics.drawRect(BarX, 60, BarWidth, 24);
        bar.graphics.endFill();
        bar.graphics.beginFill(0xf1c40f);
        bar.graphics.drawRect(ZoneX, 60, ZoneWidth, 24);
        bar.graphics.endFill();
        addChild(bar);

        marker = new Sprite();
        marker.graphics.beginFill(0xe74c3c);
        marker.graphics.drawRect(-3, 52, 6, 40);
        marker.graphics.endFill();
        addChild(marker);

        drum = new Sprite();
        drawDrum(0xc0392b);
        addChild(drum);

        scoreText = label(24, 0xffffff);
        scoreText.y = 12;
        addChild(scoreText);
        hintText = label(14, 0xcccccc);
        hintText.y = 266;
        hintText.text = "空格键或点击鼓面击鼓";
        addChild(hintText);
        showScore();

        addEventListener(Event.ENTER_FRAME, onFrame);
        Lib.current.stage.addEventListener(KeyboardEvent.KEY_DOWN, onKey);
        Lib.current.stage.addEventListener(MouseEvent.MOUSE_DOWN, onClick);
    }

    function label(size:Int, colour:Int):TextField {
        var t = new TextField();
        t.width = 400;
        t.selectable = false;
        t.defaultTextFormat = new TextFormat("_sans", size, colour, true, null, null, null, null, flash.text.TextFormatAlign.CENTER);
        return t;
    }

    function drawDrum(colour:Int) {
        drum.graphics.clear();
        drum.graphics.beginFill(colour);
        drum.graphics.drawEllipse(130, 130, 140, 90);
        drum.graphics.endFill();
        drum.graphics.beginFill(0xecf0f1);
        drum.graphics.drawEllipse(140, 136, 120, 60);
        drum.graphics.endFill();
    }

    function onFrame(_:Event) {
        pos += speed;
        if (pos <= 0 || pos >= BarWidth)
            speed = -speed;
        marker.x = BarX + pos;
        if (flashFrames > 0 && --flashFrames == 0)
            drawDrum(0xc0392b);
    }

    function onKey(e:KeyboardEvent) {
        if (e.keyCode == 32)
            hit();
    }

    function onClick(_:MouseEvent) {
        hit();
    }

    function hit() {
        var x = BarX + pos;
        var perfect = x >= ZoneX && x <= ZoneX + ZoneWidth;
        score += perfect ? 10 : 1;
        flashFrames = 6;
        drawDrum(perfect ? 0xf1c40f : 0x8e44ad);
        showScore();
    }

    function showScore() {
        scoreText.text = "得分 " + score;
        // The page around the game shows the score too.
        if (ExternalInterface.available) {
            try {
                ExternalInterface.call("lmGameScore", score);
            } catch (e:Dynamic) {}
        }
    }
}
