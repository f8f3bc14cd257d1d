// The examples menu: the demo, and one source for each directive family.
import demo from "../../examples/demo.A";
import conditions from "../examples/if.A";
import loops from "../examples/loops.A";
import switches from "../examples/switch.A";

export interface Example {
  key: string;  // also the program's name: demo.A, demo.ASM
  title: string;
  text: string;
}

export const examples: Example[] = [
  { key: "demo", title: "The demo: a DOS program with every family", text: demo },
  { key: "if", title: ".IF .ELSEIF .ELSE .ENDIF", text: conditions },
  { key: "loops", title: ".WHILE .REPEAT .LOOP, .BREAK .CNTNU", text: loops },
  { key: "switch", title: ".SWITCH .CASE .DEFAULT .SWEND", text: switches },
];
