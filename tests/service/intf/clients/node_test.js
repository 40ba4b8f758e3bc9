// The endpoint through the npm package soap: the published operations, and
// the value table in both directions against the recording implementation.
'use strict';
const { test, before, after, beforeEach } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const readline = require('node:readline');
const soap = require('soap');

const serverPath = process.argv[2] ?? process.env.PLX_SOAP_TEST_SERVER;
let server, lines, client;

const LOGIN = ['Username', 'Password'];
const FILTER_LOGIN = ['UserName', 'Password'];
const OPERATIONS = [
  ['AddCubeDataSource', ['DataSourceName', 'SqlQuery', ...LOGIN]],
  ['AddCube', ['CubeName', 'CubeDescription', 'DataSourceId', ...LOGIN]],
  ['AddDimension', ['CubeName', 'Dimension', 'DimensionPosition', ...LOGIN]],
  ['AddMeasure', ['CubeName', 'Measure', 'MeasurePosition', ...LOGIN]],
  ['CanCreateCube', LOGIN],
  ['CanEditCube', ['CubeName', ...LOGIN]],
  ['CanDropCube', ['CubeName', ...LOGIN]],
  ['CommitChanges', LOGIN],
  ['GetLatestChanges', LOGIN],
  ['DropDimension', ['CubeName', 'DimensionIndex', 'DimensionPosition', ...LOGIN]],
  ['DropMeasure', ['CubeName', 'MeasureIndex', ...LOGIN]],
  ['DropCube', ['CubeName', ...LOGIN]],
  ['EditDimension', ['CubeName', 'DimIndex', 'NewDimension', 'DimensionPosition', ...LOGIN]],
  ['EditMeasure', ['CubeName', 'MeasureIndex', 'NewMeasure', 'MeasurePosition', ...LOGIN]],
  ['GetCubeDimensions', ['CubeName', 'DimensionPosition', ...LOGIN]],
  ['GetCubeMeasures', ['CubeName', ...LOGIN]],
  ['GetCubeFields', ['Cubename', ...LOGIN]],
  ['GetCubeIcon', ['Cubename', ...LOGIN]],
  ['GetCubeChart', ['Cubename', 'ChartType', ...LOGIN]],
  ['GetCubeList', LOGIN],
  ['GetCubePreviewAsHtml', ['CubeName', ...LOGIN]],
  ['GetCubeReport', ['ReportType', 'CubeName', ...LOGIN]],
  ['GetCubeReportWithFilter', ['ReportType', 'CubeFilter', 'CubeName', ...FILTER_LOGIN]],
  ['GetCubeChartWithFilter', ['ChartType', 'CubeFilter', 'CubeName', ...FILTER_LOGIN]],
  ['GetDataSources', LOGIN],
];
const ENUMS = {
  ReportType: ['rtHTML', 'rtExcel', 'rtWord', 'rtXML', 'rtPDF'],
  ChartType: ['ccArea', 'ccBar', 'ccHorBar', 'ccLine', 'ccPie', 'ccPoint'],
  FilterCondition: ['fcContains', 'fcNotContains', 'fcStartsWith', 'fcEndsWith', 'fcGreater',
    'fcGreaterOrEqual', 'fcLower', 'fcLowerOrEqual', 'fcBetween', 'fcEqual', 'fcNotEqual'],
  MeasureType: ['mtCount', 'mtCountUnique', 'mtSum', 'mtMinimum', 'mtMaximum', 'mtAverage'],
  ItemAxis: ['mpColumn', 'mpRow'],
  FilterType: ['ftText', 'ftValue'],
};
const TEXTS = ['\u00e9', '\u65e5\u672c', '<&]]>', '', 'tab\tand\nline', ' padded '];
const INTEGERS = [-2147483648, 2147483647, 0];
const login = { Username: 'u', Password: 'p' };

// Lines of the server's output, queued so that none is lost between reads.
const queued = [];
const waiting = [];
function onLine(l) {
  if (waiting.length) waiting.shift()(l);
  else queued.push(l);
}
function nextLine() {
  if (queued.length) return Promise.resolve(queued.shift());
  return new Promise((resolve) => waiting.push(resolve));
}
async function command(...words) {
  server.stdin.write(words.join(' ') + '\n');
  assert.equal(await nextLine(), 'ok');
}
const hex = (s) => Buffer.from(s, 'utf8').toString('hex') || '-';
async function calls() {
  server.stdin.write('calls\n');
  const out = [];
  for (;;) {
    const l = await nextLine();
    if (l === 'end') return out;
    out.push(JSON.parse(l));
  }
}
async function lastCall() {
  const c = await calls();
  await command('clear');
  assert.equal(c.length, 1);
  return c[0];
}
// Values come with their xsi:type attributes; the text is in $value.
const value = (v) => (v !== null && typeof v === 'object' ? (v.$value ?? '') : v);
const items = (r) => [].concat(r?.return?.item ?? []);
function pattern(size, seed) {
  const b = Buffer.alloc(size);
  for (let i = 0; i < size; i++) b[i] = (i * 31 + seed + Math.floor(i / 251)) & 0xff;
  return b;
}

before(async () => {
  // The test checks what crosses the wire, not the server's deadlines: the
  // server waits long for a request and between requests, so a client held
  // back by a loaded machine is never cut off (as harness.py does).
  server = spawn(serverPath, ['--read-timeout-ms', '300000', '--keep-alive-timeout-ms', '300000'],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  lines = readline.createInterface({ input: server.stdout });
  lines.on('line', onLine);
  const first = await nextLine();
  const port = Number(first.split(' ')[1]);
  // Without preserveWhitespace the package trims the texts of answers.
  client = await soap.createClientAsync(`http://127.0.0.1:${port}/wsdl/IPellandrixServices`,
    { preserveWhitespace: true });
});
after(() => server.stdin.end());
// Each test starts from the server's first results.
beforeEach(() => command('reset'));

test('the operations in order with their part names', () => {
  const messages = client.wsdl.definitions.messages;
  const portType = Object.values(client.wsdl.definitions.portTypes)[0];
  const seen = Object.keys(portType.methods).map((name) => [name,
    messages[`${name}Request`].parts ? Object.keys(messages[`${name}Request`].parts) : []]);
  assert.deepEqual(seen, OPERATIONS);
});

test('texts and integers reach the implementation', async () => {
  for (const t of TEXTS) {
    for (const i of INTEGERS) {
      await client.AddCubeAsync({ CubeName: t, CubeDescription: t + '!', DataSourceId: i,
        Username: 'user ' + t, Password: t });
      assert.deepEqual(await lastCall(), { op: 'AddCube', args: { CubeName: t,
        CubeDescription: t + '!', DataSourceId: i, Username: 'user ' + t, Password: t } });
    }
  }
});

test('every enumeration identifier arrives as its ordinal', async () => {
  for (const [k, id] of ENUMS.ReportType.entries()) {
    await client.GetCubeReportAsync({ ReportType: id, CubeName: 'c', ...login });
    assert.equal((await lastCall()).args.ReportType, k);
  }
  for (const [k, id] of ENUMS.ChartType.entries()) {
    await client.GetCubeChartAsync({ Cubename: 'c', ChartType: id, ...login });
    assert.equal((await lastCall()).args.ChartType, k);
  }
  for (const [k, id] of ENUMS.ItemAxis.entries()) {
    await client.AddDimensionAsync({ CubeName: 'c',
      Dimension: { FieldName: 'f', DisplayText: 'd', Width: 5 }, DimensionPosition: id, ...login });
    assert.deepEqual((await lastCall()).args.DimensionPosition, k);
  }
  for (const [k, id] of ENUMS.MeasureType.entries()) {
    await client.AddMeasureAsync({ CubeName: 'c',
      Measure: { FieldName: 'f', DisplayText: 'd', MeasureType: id, Width: 1 },
      MeasurePosition: 'mpColumn', ...login });
    assert.equal((await lastCall()).args.Measure.MeasureType, k);
  }
  const filters = [];
  for (const c of ENUMS.FilterCondition) {
    for (const t of ENUMS.FilterType) {
      filters.push({ FieldName: 'f', FilterCondition: c, FilterType: t, TextValue: 'x',
        LowValue: 0, HighValue: 0 });
    }
  }
  // Arrays of the RPC encoding go as one element with an item per entry.
  await client.GetCubeChartWithFilterAsync({ ChartType: 'ccLine', CubeFilter: { item: filters },
    CubeName: 'c', UserName: 'u', Password: 'p' });
  const got = (await lastCall()).args.CubeFilter.map((f) => [f.FilterCondition, f.FilterType]);
  assert.deepEqual(got, ENUMS.FilterCondition.flatMap((_, c) => [[c, 0], [c, 1]]));
});

test('filter arrays of 0, 1 and 1,000 items with doubles', async () => {
  // The package writes numbers with String(), which drops the sign of -0;
  // a caller who needs it passes the text.
  const doubles = [0.1, 1e308, '-0', -2.5e-300];
  const asNumber = (d) => (d === '-0' ? -0 : d);
  for (const size of [0, 1, 1000]) {
    const sent = [];
    for (let k = 0; k < size; k++) {
      sent.push({ FieldName: TEXTS[k % TEXTS.length], FilterCondition: 'fcLower',
        FilterType: 'ftValue', TextValue: TEXTS[(k + 1) % TEXTS.length],
        LowValue: doubles[k % 4], HighValue: doubles[(k + 1) % 4] });
    }
    await client.GetCubeReportWithFilterAsync({ ReportType: 'rtXML', CubeFilter: { item: sent },
      CubeName: 'c', UserName: 'u', Password: 'p' });
    const got = (await lastCall()).args.CubeFilter;
    assert.equal(got.length, size);
    got.forEach((g, k) => {
      assert.equal(g.FieldName, sent[k].FieldName);
      assert.equal(g.TextValue, sent[k].TextValue);
      assert.ok(Object.is(g.LowValue, asNumber(sent[k].LowValue)), `${g.LowValue}`);
      assert.ok(Object.is(g.HighValue, asNumber(sent[k].HighValue)), `${g.HighValue}`);
    });
  }
});

test('string arrays come back', async () => {
  for (const size of [0, 1, 1000]) {
    const texts = Array.from({ length: size }, (_, k) => TEXTS[k % TEXTS.length] + (k < 6 ? '' : k));
    await command('strings', ...texts.map(hex));
    const [r] = await client.GetCubeFieldsAsync({ Cubename: 'c', ...login });
    assert.deepEqual(items(r).map(value), texts);
  }
});

test('byte arrays come back', async () => {
  for (const size of [0, 1, 5 * 1024 * 1024]) {
    await command('bytes', size, 9);
    const [r] = await client.GetCubePreviewAsHtmlAsync({ CubeName: 'c', ...login });
    // The package hands base64 parts over as their text.
    assert.ok(Buffer.from(String(value(r.return)), 'base64').equals(pattern(size, 9)));
  }
});

test('records and Booleans come back', async () => {
  const sources = [[-2147483648, '\u65e5\u672c', "select '<&]]>'"], [2147483647, '', '']];
  await command('sources', ...sources.flatMap(([id, n, s]) => [id, hex(n), hex(s)]));
  const [r] = await client.GetDataSourcesAsync(login);
  assert.deepEqual(items(r).map((s) => [value(s.ID), value(s.Name), value(s.SqlQuery)]), sources);
  for (const b of [true, false]) {
    await command('bool', b ? 1 : 0);
    const [c] = await client.CanCreateCubeAsync(login);
    assert.equal(value(c.return), b);
  }
});

test('an error is a fault with its message', async () => {
  const message = "The cube with name [<\u00e9>] already exists";
  await command('fault', hex(message));
  try {
    await assert.rejects(client.GetLatestChangesAsync(login), (e) => {
      assert.equal(e.root.Envelope.Body.Fault.faultstring, message);
      return true;
    });
  } finally {
    await command('fault');
  }
});
