// Injected at document start into the top frame of every page the editor
// shows. It adapts a plug-in page to life inside the plug-in: marks the
// environment, fits the page to the editor, sends the settings the page shows
// to the engine whenever they change, and, in live-effect pages, hides the
// demo controls and shows the meter feed in a small level and band display.
// Only the globals it is meant to define leak out of this function.
(function () {
  'use strict';

  window.__ORVELIN_ENV = 'au';

  // Drag-out: blobs the page turns into object URLs are kept (and read as
  // Base64 in the background) so that an item the page describes by such a
  // URL can be handed to the native side as a real file.
  var MAX_CAPTURED_BLOB = 25 * 1024 * 1024;
  var DRAG_THRESHOLD = 5;
  var blobMap = new Map();
  var b64Map = new Map();
  var origCreate = URL.createObjectURL.bind(URL);

  function afterFirstComma(text, wholeWithoutComma) {
    var comma = text.indexOf(',');
    if (comma === -1) return wholeWithoutComma ? text : null;
    return text.slice(comma + 1);
  }

  function readAsDataUrl(blob, done) {
    var reader = new FileReader();
    reader.onloadend = function () {
      done(typeof reader.result === 'string' ? reader.result : '');
    };
    try {
      reader.readAsDataURL(blob);
    } catch (_) {
      done('');
    }
  }

  URL.createObjectURL = function (object) {
    var url = origCreate(object);
    if (object instanceof Blob && object.size > 0 && object.size < MAX_CAPTURED_BLOB) {
      blobMap.set(url, object);
      readAsDataUrl(object, function (text) {
        var content = afterFirstComma(text, false);
        if (content !== null) b64Map.set(url, content);
      });
    }
    return url;
  };

  var NOTE_MAP = {
    'C': 0, 'C#': 1, 'DB': 1, 'D': 2, 'D#': 3, 'EB': 3, 'E': 4, 'F': 5, 'F#': 6, 'GB': 6,
    'G': 7, 'G#': 8, 'AB': 8, 'A': 9, 'A#': 10, 'BB': 10, 'B': 11
  };
  var LIVE_TITLE_WORDS = ['TUNE', 'COMP', 'METER', 'MIX', 'REVERB', 'SATURACJA', 'HALFTIME'];
  var OTHER_TITLE_WORDS = ['VOX', 'CHOP', 'MELODY', 'GUITARRA', 'VAROV', 'CLOUD'];
  var DEMO_CONTROL_IDS = ['play-btn', 'upload-btn', 'tone-btn', 'mic-btn', 'trig-vox', 'trig-snare', 'trig-chord'];
  var SIM_MODES = { orig: 0, spotify: 1, youtube: 2, apple: 3, phone: 4 };
  var MIDI_MODES = { off: 0, notes: 1, chord: 2 };

  var lastSent = '';
  var eqHudEl = null;
  var eqBarEls = [];
  var eqDbEl = null;

  // A page opened outside the plug-in has no channels; everything that sends
  // asks here first.
  function channel(name) {
    var handlers = window.webkit && window.webkit.messageHandlers;
    return handlers && handlers[name] ? handlers[name] : null;
  }

  function containsAny(text, words) {
    for (var i = 0; i < words.length; i++) {
      if (text.indexOf(words[i]) !== -1) return true;
    }
    return false;
  }

  // Judged afresh at each use: a page may change its title as it runs.
  function isLiveEffectPlugin() {
    var title = String(document.title || '').toUpperCase();
    return containsAny(title, LIVE_TITLE_WORDS) && !containsAny(title, OTHER_TITLE_WORDS);
  }

  function hideDemoButtonsInLiveAU() {
    if (!isLiveEffectPlugin()) return;
    DEMO_CONTROL_IDS.forEach(function (id) {
      var el = document.getElementById(id);
      if (el) el.style.display = 'none';
    });
    var strips = document.querySelectorAll('.test-strip');
    for (var i = 0; i < strips.length; i++) strips[i].style.display = 'none';
  }

  function fitPluginViewport() {
    var root = document.body && document.body.firstElementChild;
    if (!root || root.id === 'dock') return;
    document.documentElement.style.overflow = 'hidden';
    var body = document.body.style;
    body.overflow = 'hidden';
    body.padding = '0';
    body.margin = '0';
    body.width = '100vw';
    body.height = '100vh';
    body.display = 'flex';
    body.alignItems = 'center';
    body.justifyContent = 'center';
    root.style.transform = 'none';
    root.style.transformOrigin = 'center center';
    // A zero counts as missing: an element not laid out yet measures 0.
    var width = root.scrollWidth || root.offsetWidth || 860;
    var height = root.scrollHeight || root.offsetHeight || 560;
    var scale = Math.min((window.innerWidth - 16) / width, (window.innerHeight - 16) / height);
    if (isFinite(scale) && scale > 0.25 && scale < 2.2) {
      root.style.transform = 'scale(' + scale.toFixed(4) + ')';
    }
  }

  function elementText(id) {
    var el = document.getElementById(id);
    return el ? String(el.textContent || '') : null;
  }

  // The first run of an optional minus, digits and an optional decimal part;
  // units and labels around it ("-18 dB", "4.0:1") are ignored.
  function numberIn(id) {
    var text = elementText(id);
    if (text === null) return null;
    var match = /-?\d+(?:\.\d+)?/.exec(text);
    return match ? parseFloat(match[0]) : null;
  }

  function readKey(settings) {
    var text = elementText('key-big');
    if (text === null) return;
    var match = /^([A-G]#?b?)\s*(min|maj)/i.exec(text.trim());
    if (!match) return;
    var note = match[1].toUpperCase();
    settings.rootKey = Object.prototype.hasOwnProperty.call(NOTE_MAP, note) ? NOTE_MAP[note] : 4;
    settings.scaleMinor = match[2].toLowerCase() === 'min';
  }

  function readNumbers(settings) {
    function put(id, key, divisor) {
      var n = numberIn(id);
      if (n === null) return false;
      settings[key] = divisor ? n / divisor : n;
      return true;
    }
    put('val-retune', 'retuneMs');
    put('val-flex', 'flexAmt', 100);
    put('val-transpose', 'transposeSt');
    put('val-sat', 'satAmt', 100);
    put('val-drive', 'satAmt', 100);
    put('val-hpf', 'hpfHz');
    put('val-reverb', 'reverbMix', 100);
    put('val-preDelay', 'preDelayMs');
    put('val-delay', 'delayMix', 100);
    if (!put('val-threshold', 'compThreshDb')) put('val-thresh', 'compThreshDb');
    put('val-ratio', 'compRatio');
    put('val-makeup', 'compMakeupDb');
    var mix = numberIn('val-mix');
    if (mix !== null) {
      settings.halfMix = mix / 100;
      settings.mixPolish = mix / 100;
    }
    if (!put('val-polish', 'mixPolish', 100)) put('val-clarity', 'mixPolish', 100);
  }

  function readTarget(settings) {
    var pill = document.querySelector('#targets .pill.active');
    var sim = pill && pill.dataset ? pill.dataset.sim : '';
    if (sim && Object.prototype.hasOwnProperty.call(SIM_MODES, sim)) settings.meterSimMode = SIM_MODES[sim];
  }

  function readMidiMode(settings) {
    var on = document.querySelector('#midi-mode .on');
    var mode = on && on.dataset ? on.dataset.midi : '';
    if (mode && Object.prototype.hasOwnProperty.call(MIDI_MODES, mode)) settings.midiMode = MIDI_MODES[mode];
  }

  function readBypass(settings) {
    var text = elementText('ab-btn');
    if (text === null) return;
    settings.bypass = /BYPASS|OFF|DRY/i.test(text);
  }

  // The engine receives the whole set each time any value changes, and
  // nothing while they stay put.
  function syncUiParamsToNativeDsp() {
    var dspParam = channel('dspParam');
    if (!dspParam) return;
    var settings = {};
    readKey(settings);
    readNumbers(settings);
    readTarget(settings);
    readMidiMode(settings);
    readBypass(settings);
    var text = JSON.stringify(settings);
    if (text === '{}' || text === lastSent) return;
    lastSent = text;
    dspParam.postMessage(settings);
  }

  function styled(tag, id, style) {
    var el = document.createElement(tag);
    if (id) el.id = id;
    el.setAttribute('style', style);
    return el;
  }

  function ensureUniversalEqHud() {
    if (eqHudEl || typeof window.__onOrvelinLiveAudio === 'function' || !isLiveEffectPlugin()) return;
    var host = document.body && document.body.firstElementChild;
    if (!host) return;
    var hud = styled('div', 'ov-live-eq-hud',
      'display:flex;align-items:center;justify-content:space-between;gap:10px;padding:6px 12px;' +
      'border-radius:10px;background:rgba(5,12,20,0.84);border:1px solid rgba(56,189,248,0.28);' +
      'font-family:ui-monospace,Menlo,monospace;font-size:10px;color:#94a3b8;margin-top:4px;');
    var group = styled('div', '', 'display:flex;align-items:center;gap:6px;');
    group.appendChild(styled('span', 'ov-live-dot',
      'width:7px;height:7px;border-radius:50%;background:#334155;display:inline-block;'));
    var label = styled('span', 'ov-live-db', 'color:#e2e8f0;font-weight:700;');
    label.textContent = 'LIVE AUDIO: STANDBY';
    group.appendChild(label);
    hud.appendChild(group);
    var barArea = styled('div', 'ov-live-bars', 'display:flex;align-items:flex-end;gap:3px;height:18px;width:136px;');
    var bars = [];
    for (var i = 0; i < 8; i++) {
      var bar = styled('div', '', 'flex:1;height:2px;border-radius:2px;' +
        'background:linear-gradient(180deg,#38bdf8,#10b981);transition:height 0.05s linear;');
      barArea.appendChild(bar);
      bars.push(bar);
    }
    hud.appendChild(barArea);
    host.appendChild(hud);
    eqHudEl = hud;
    eqBarEls = bars;
    eqDbEl = label;
  }

  window.__onNativeDspMeter = function (m) {
    if (!m) return;
    if (typeof window.__onOrvelinLiveAudio === 'function') {
      try {
        window.__onOrvelinLiveAudio(m);
      } catch (_) {
        // The page's own display failed; ours does not take its place.
      }
      return;
    }
    ensureUniversalEqHud();
    if (!eqHudEl) return;
    var peak = Number(m.peakDb);
    if (!peak || isNaN(peak)) peak = -96;
    var active = peak > -72;
    var dot = eqHudEl.querySelector('#ov-live-dot');
    if (dot) dot.style.background = active ? '#10b981' : '#334155';
    eqDbEl.textContent = active
      ? 'LIVE IN ' + Number(m.rmsDb).toFixed(1) + ' dB \u00b7 PK ' + peak.toFixed(1) + ' dB'
      : 'LIVE AUDIO: STANDBY';
    var bands = m.bands || [];
    for (var i = 0; i < eqBarEls.length; i++) {
      var v = Number(bands[i]) || 0;
      v = Math.min(1, Math.max(0.08, v));
      eqBarEls[i].style.height = Math.round(v * 18) + 'px';
    }
  };

  // Registered before any listener of the page's own scripts, so the page
  // sees a Space already taken for its play control as cancelled.
  window.addEventListener('keydown', function (e) {
    if (isLiveEffectPlugin()) return;
    if (e.code !== 'Space') return;
    var focused = document.activeElement;
    var tag = String((focused && focused.tagName) || '').toUpperCase();
    if (tag.indexOf('INPUT') !== -1 || tag.indexOf('TEXTAREA') !== -1 || tag.indexOf('SELECT') !== -1) return;
    var play = document.getElementById('play-btn') || document.getElementById('tone-btn') ||
      document.querySelector('button[id*="play"]');
    if (play && play.offsetParent) {
      e.preventDefault();
      play.click();
    }
  });

  function sendNativeDrag(kind, name, base64) {
    var nativeDrag = channel('nativeDrag');
    if (!base64 || !nativeDrag) return;
    nativeDrag.postMessage({ kind: kind, name: name, base64: base64 });
  }

  // Asks the item's own dragstart handler what it would drag, through a
  // data transfer that only keeps a DownloadURL.
  function describedDownloadUrl(el) {
    var downloadUrl = null;
    var transfer = {
      effectAllowed: 'copy',
      setData: function (type, value) {
        if (type === 'DownloadURL') downloadUrl = value === undefined || value === null ? '' : String(value);
      }
    };
    var event = new Event('dragstart', { bubbles: false, cancelable: true });
    Object.defineProperty(event, 'dataTransfer', { value: transfer });
    el.dispatchEvent(event);
    return downloadUrl;
  }

  function dragOut(el) {
    var downloadUrl = describedDownloadUrl(el);
    if (!downloadUrl) return;
    var first = downloadUrl.indexOf(':');
    if (first === -1) return;
    var second = downloadUrl.indexOf(':', first + 1);
    if (second === -1) return;
    var mime = downloadUrl.slice(0, first);
    var name = downloadUrl.slice(first + 1, second);
    var url = downloadUrl.slice(second + 1);
    var lowerName = name.toLowerCase();
    var isMidi = mime.toLowerCase().indexOf('midi') !== -1 || /\.midi?$/.test(lowerName);
    var kind = isMidi ? 'midi' : 'sample';
    if (b64Map.has(url)) {
      sendNativeDrag(kind, name, b64Map.get(url));
    } else if (blobMap.has(url)) {
      readAsDataUrl(blobMap.get(url), function (text) {
        sendNativeDrag(kind, name, afterFirstComma(text, true));
      });
    }
  }

  function wireDraggable(el) {
    if (!el || el.__ovWired || !el.classList || el.classList.contains('row') || el.classList.contains('vst-card')) {
      return;
    }
    el.__ovWired = true;
    el.setAttribute('draggable', 'false');
    el.addEventListener('mousedown', function (down) {
      if (down.button !== 0) return;
      var startX = down.clientX;
      var startY = down.clientY;
      var fired = false;
      function stop() {
        window.removeEventListener('mousemove', move, true);
        window.removeEventListener('mouseup', stop, true);
      }
      function move(e) {
        if (fired) return;
        var dx = e.clientX - startX;
        var dy = e.clientY - startY;
        if (Math.sqrt(dx * dx + dy * dy) < DRAG_THRESHOLD) return;
        fired = true;
        stop();
        dragOut(el);
      }
      window.addEventListener('mousemove', move, true);
      window.addEventListener('mouseup', stop, true);
    });
  }

  function scan() {
    var items = document.querySelectorAll('[draggable="true"]');
    for (var i = 0; i < items.length; i++) wireDraggable(items[i]);
  }

  document.addEventListener('DOMContentLoaded', function () {
    hideDemoButtonsInLiveAU();
    scan();
    fitPluginViewport();
    setTimeout(fitPluginViewport, 120);
    setInterval(syncUiParamsToNativeDsp, 80);
    window.addEventListener('resize', fitPluginViewport);
    new MutationObserver(scan).observe(document.documentElement, {
      childList: true, subtree: true, attributes: true, attributeFilter: ['draggable']
    });
  });
})();
