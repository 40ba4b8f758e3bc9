// Many clients at once (the npm package soap), each calling GetCubeList over
// and over as one of several users: every answer must be that user's list.
//   node concurrent_lists.js WSDL-URL CASES-JSON CLIENTS CALLS
// CASES-JSON: [[user, password, [cube, ...]], ...]. Exits 1 on any wrong answer.
'use strict';
const soap = require('soap');

const [wsdl, casesJson, clientsText, callsText] = process.argv.slice(2);
const cases = JSON.parse(casesJson);
const clients = Number(clientsText);
const calls = Number(callsText);
// Far more than a call takes on a loaded machine: reached only on a fault,
// and then a wrong answer with its error rather than a run without end.
const callTimeoutMs = 300000;

const value = (v) => (v !== null && typeof v === 'object' ? (v.$value ?? '') : v);
const items = (r) => [].concat(r?.return?.item ?? []).map(value);

async function connect() {
  // Neither the description's connection nor a call's is kept: on a loaded
  // machine a client may be held back past the server's keep-alive time,
  // and a client that sends on a connection the server is closing gets a
  // reset.
  const client = await soap.createClientAsync(wsdl, { wsdl_headers: { Connection: 'close' } });
  client.addHttpHeader('Connection', 'close');
  return client;
}

async function run(client, k) {
  const [user, password, expected] = cases[k % cases.length];
  let wrong = 0;
  for (let i = 0; i < calls; i++) {
    let got;
    try {
      const [r] = await client.GetCubeListAsync({ Username: user, Password: password },
                                                { timeout: callTimeoutMs });
      got = items(r);
    } catch (e) {
      got = `error: ${e.message} (${e.code ?? e.cause?.code ?? ''})`;
    }
    if (JSON.stringify(got) !== JSON.stringify(expected)) {
      console.error(`client ${k} call ${i} as ${user}: ${JSON.stringify(got)}`);
      wrong++;
    }
  }
  return wrong;
}

(async () => {
  // The clients read the description one after the other, and all of them
  // before the first call: parsing it holds this process up, for seconds
  // when 32 parse at once on a loaded machine, and a request connected
  // meanwhile would meet the server's read deadline before it is written.
  const all = [];
  for (let k = 0; k < clients; k++) all.push(await connect());
  const wrong = (await Promise.all(all.map((client, k) => run(client, k))))
    .reduce((a, b) => a + b, 0);
  console.log(`${clients * calls} calls, ${wrong} wrong`);
  process.exit(wrong === 0 ? 0 : 1);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
