// What the content's media folders must hold, written out independently of the generators.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const CONTENT = path.join(REPO, 'game-src');

const takes = (stem, lengths = [1.5, 1.5, 1.5, 1.5, 1.5], suffixes = ['', '', '', '', '']) =>
  lengths.map((s, i) => [`${stem}_take${i + 1}${suffixes[i]}.wav`, s]);

// folder -> sample rate and [file, seconds]
export const SOUND_FOLDERS = {
  'move': { rate: 48000, files: [['move1.wav', 0.18]] },
  'turn-change': { rate: 44100, files: [['turn-change1.wav', 1.93]] },
  'countdown': { rate: 192000, files: [['countdown1.wav', 0.085]] },
  'explosion': { rate: 48000, files: [['explosions5.wav', 0.75]] },
  'vestra-pass': { rate: 192000, files: [['vestra-pass1.wav', 2.03]] },
  'bear-move': { rate: 48000, files: takes('bear1node', undefined, ['_new', '', '', '_new', '']) },
  'bear-fly': { rate: 48000, files: takes('bearfly') },
  'cannon-move': { rate: 48000, files: takes('cannonmove') },
  'cannon-kill': { rate: 48000, files: takes('cannonkill') },
  'cruiser-ring': { rate: 48000, files: takes('cruiserring') },
  'cruiser-line': { rate: 48000, files: takes('cruiserline') },
  'dragon-move': { rate: 48000, files: takes('dragon') },
  'judge-ring': { rate: 48000, files: takes('jugdgering', [1.5, 1.11, 1.13, 1.23, 1.31]) },
  'judge-line': { rate: 48000, files: takes('judgeline') },
};
export const PIECE_MOVE_FOLDERS = ['bear-move', 'bear-fly', 'cannon-move', 'cannon-kill', 'cruiser-ring',
  'cruiser-line', 'dragon-move', 'judge-ring', 'judge-line'];
export const RETIRED_SOUND = { path: '/sfx/bear-move/old/bear1node_take1.wav', rate: 48000, seconds: 1.5 };

// Every WAV entry: { path, rate, seconds }.
export const WAVS = [
  ...Object.entries(SOUND_FOLDERS).flatMap(([folder, { rate, files }]) =>
    files.map(([name, seconds]) => ({ path: `/sfx/${folder}/${name}`, rate, seconds }))),
  RETIRED_SOUND,
];

export const SFX_ENTRIES = [
  ...WAVS.map((w) => w.path),
  ...PIECE_MOVE_FOLDERS.map((f) => `/sfx/${f}/.gitkeep`),
];

// The sound engine's events: folder and how many names it guesses without a preset.
export const SOUND_MAP = {
  select: ['select', 10], move: ['move', 1], judgeRing: ['judge-ring', 10], judgeLine: ['judge-line', 10],
  bearMove: ['bear-move', 10], bearFly: ['bear-fly', 10], cannonMove: ['cannon-move', 10],
  cannonKill: ['cannon-kill', 10], cruiserRing: ['cruiser-ring', 10], cruiserLine: ['cruiser-line', 10],
  dragonMove: ['dragon-move', 10], supernova: ['supernova', 10], capture: ['capture', 10],
  explosion: ['explosion', 4], vestraPickup: ['vestra-pickup', 10], vestraPass: ['vestra-pass', 10],
  victory: ['victory', 10], surrender: ['surrender', 10], turnChange: ['turn-change', 10],
  countdown: ['countdown', 10], myTurn: ['myturn', 10], missTurn: ['missturn', 10],
  click: ['click', 10], error: ['error', 10],
};

export const ART_BOX = '0 0 283.4 283.4';
// path -> view box and stroke colours (upper-case hex) the drawing uses.
export const IMAGES = {
  '/images/bear/bear.svg': { box: ART_BOX, colours: ['#000000'] },
  '/images/dragon/dragon.svg': { box: ART_BOX, colours: ['#000000'] },
  '/images/judge/judge.svg': { box: ART_BOX, colours: ['#000000'] },
  '/images/cruiser/cruiser.svg': { box: ART_BOX, colours: ['#000000'] },
  '/images/cannon/cannon.svg': { box: ART_BOX, colours: ['#000000'] },
  '/images/bear/newbear.svg': { box: ART_BOX, colours: ['#000000'] },
  '/images/bear/bear_old.svg': { box: '0 0 1419 1419', colours: ['#000000'] },
  '/images/highlight/highlight.svg': { box: ART_BOX, colours: ['#000000'] },
  '/images/vestraindicator/vestraindicator.svg': { box: ART_BOX, colours: ['#000000'] },
  '/images/killindicator/killindicator.svg': { box: ART_BOX, colours: ['#000000'] },
  '/images/supernova/supernova.svg': { box: ART_BOX, colours: ['#000000'] },
  '/images/supernovaattack/supernovaattack.svg': { box: ART_BOX, colours: ['#000000'], arrow: true },
  '/images/superstar/superstar.svg': { box: ART_BOX, colours: ['#000000'] },
  '/images/superstarattack/superstarattack.svg': { box: ART_BOX, colours: ['#000000'], arrow: true },
  '/images/vestra/vestra_ups.svg': { box: ART_BOX, colours: ['#000000'], fills: ['#FFFFFF'] },
  '/images/vestra/vestra_downs.svg': { box: ART_BOX, colours: ['#000000'] },
  '/images/gamestart-star/star.svg': { box: ART_BOX, colours: ['#000000'] },
  '/images/endgame-star/star.svg': { box: ART_BOX, colours: ['#FFEE00'], width: 6 },
  '/images/lobby-icons/challenge.svg': { box: ART_BOX, colours: ['#000000'] },
  '/images/lobby-icons/watch.svg': { box: ART_BOX, colours: ['#000000'] },
  '/images/lobby-icons/blocked.svg': { box: ART_BOX, colours: ['#000000'] },
  '/images/chat-notify/notify.svg': { box: ART_BOX, colours: ['#000000'] },
  '/images/panel-toggle/arrow.svg': { box: ART_BOX, colours: ['#000000'] },
  '/images/socials/discord.svg': { box: ART_BOX, colours: ['#000000'] },
  '/images/splash/tesmor-online-text.svg': { box: '0 0 293 38', colours: ['#FFFFFF'] },
  '/images/splash/logo.svg': { box: '-6 -6 295.4 295.4', colours: ['#5D5D5D'] },
  '/images/tesmor-text-logo.svg': { box: ART_BOX, colours: ['#FFFFFF', '#FFFF00', '#FF00FF', '#00FFFF'] },
  '/images/title_colour.svg': { box: ART_BOX, colours: ['#FFFF00', '#FF00FF', '#00FFFF', '#0000FF'] },
  '/images/title_colour2.svg': { box: '0 119 283.4 32', colourCount: 3 },
};
export const ICON = '/images/app-icon/icon.png';

export const FONT_FILES = ['/fonts/fonts.css', '/fonts/ArcadeFont.ttf', '/fonts/ArcadeFont.woff2',
  '/fonts/ArcadeFont.ttf.zip', '/fonts/ArcadeFont-0.svg'];
// family -> file prefix, the npm packages it comes from, (style, weight) faces, subsets
export const WEB_FAMILIES = {
  'Audiowide': { prefix: 'audiowide', packages: ['@fontsource/audiowide'],
    faces: [['normal', 400]], subsets: ['latin-ext', 'latin'], files: 2 },
  'Crimson Pro': { prefix: 'crimsonpro', packages: ['@fontsource/crimson-pro', '@fontsource-variable/crimson-pro'],
    faces: [['italic', 400], ['normal', 400], ['normal', 600], ['normal', 700]],
    subsets: ['vietnamese', 'latin-ext', 'latin'], files: 6 },
  'JetBrains Mono': { prefix: 'jetbrainsmono', packages: ['@fontsource-variable/jetbrains-mono'],
    faces: [['normal', 400], ['normal', 600], ['normal', 700]],
    subsets: ['cyrillic-ext', 'cyrillic', 'greek', 'vietnamese', 'latin-ext', 'latin'], files: 6 },
  'VT323': { prefix: 'vt323', packages: ['@fontsource/vt323'],
    faces: [['normal', 400]], subsets: ['vietnamese', 'latin-ext', 'latin'], files: 3 },
};
export const LATIN_RANGE = 'U+0000-00FF, U+0131, U+0152-0153, U+02BB-02BC, U+02C6, U+02DA, U+02DC, U+0304, ' +
  'U+0308, U+0329, U+2000-206F, U+20AC, U+2122, U+2191, U+2193, U+2212, U+2215, U+FEFF, U+FFFD';

export const AVATAR_PICTURE_SIZES = [[256, 256], [1080, 1080], [187, 198]];

export const PIECE_KEYS = ['bear', 'dragon', 'judge', 'cruiser', 'cannon', 'highlight', 'vestraindicator',
  'killindicator', 'supernova', 'supernovaattack', 'superstar', 'superstarattack'];
// Named by a shipped preset, deliberately not carried by the content.
export const ABSENT = ['/images/vestra/vestra.svg'];
