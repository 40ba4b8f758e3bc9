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

const value = (v) => (v !== null && typeof v === 'object' ? (v.$value ?? '') : v);
const items = (r) => [].concat(r?.return?.item ?? []).map(value);

async function run(k) {
  const [user, password, expected] = cases[k % cases.length];
  const client = await soap.createClientAsync(wsdl);
  let wrong = 0;
  for (let i = 0; i < calls; i++) {
    const [r] = await client.GetCubeListAsync({ Username: user, Password: password });
    const got = items(r);
    if (JSON.stringify(got) !== JSON.stringify(expected)) {
      console.error(`client ${k} call ${i} as ${user}: ${JSON.stringify(got)}`);
      wrong++;
    }
  }
  return wrong;
}

(async () => {
  const wrong = (await Promise.all(Array.from({ length: clients }, (_, k) => run(k))))
    .reduce((a, b) => a + b, 0);
  console.log(`${clients * calls} calls, ${wrong} wrong`);
  process.exit(wrong === 0 ? 0 : 1);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
